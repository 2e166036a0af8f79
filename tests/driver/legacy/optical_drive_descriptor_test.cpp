// The optical drive descriptor through the simulator: which BBS entry is described, what each
// controller kind and drive position stores, how the device-path walk treats malformed paths, and
// the cases that must write nothing and leave the window shut.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "driver/platform/legacy_bios_protocol.h"
#include "tests/driver/legacy/legacy_fixture.h"

namespace sim {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Base of all expected stores unless a case moves the record. Tests make the search miss this
// place by overwriting its four signature bytes with dashes.
constexpr uint32_t Record = BuiltInOpticalRecord;

// PciRoot(0)/Pci(0x1F,2) followed by the given last nodes and the end node.
std::vector<uint8_t> PathEndingIn(std::vector<uint8_t> Last) {
  // The PCI node's data holds the function before the device, so 0:1F.2 is written as 0x02, 0x1F.
  return Concat({DevicePathNode(0x02, 0x01, {0xD0, 0x41, 0x03, 0x0A, 0, 0, 0, 0}), DevicePathNode(0x01, 0x01, {0x02, 0x1F}),
                 Last, DevicePathEnd()});
}

// The IDE controller the tests' CD-ROMs sit on, with native-mode I/O BARs (bit 0 set).
BoardDescription IdeBoard() {
  BoardDescription B = BoardWithScript({"entry", "ready-to-boot"});
  PciFunctionDescription Ide;
  Ide.Location = {0, 0x1F, 2};
  Ide.ClassCode = 0x010185;
  // The two low bits of an I/O BAR are not address bits. 0xF0C7 has its three low bits set and
  // reads back as 0xF0C4, so a mask that cleared only bit 0 would be noticed.
  Ide.Bars = {0xF0A1, 0xF0B5, 0xF091, 0xF0C7};  // read back as 0xF0A0, 0xF0B4, 0xF090, 0xF0C4
  B.Pci.push_back(Ide);
  // The key "cd" ties this path to the table entry below. Cases change the drive position by
  // replacing the bytes under that key and leaving the entry as it is.
  B.Legacy.DevicePaths = {{"cd", PathEndingIn(AtapiNode(0, 0))}};
  B.Legacy.Bbs = {CdRomAt(0, 0x1F, 2, 1, "cd")};
  return B;
}

// An empty optional means the field must keep the byte or bytes it had, not that it is ignored,
// because the result is compared with the whole segment.
struct Fields {
  std::optional<uint8_t> Kind, DriveSelect, ChannelSelect;
  std::optional<uint16_t> PrimaryCommand, PrimaryControl, PciLocation, SecondaryCommand, SecondaryControl;
};

std::vector<ByteChange> FieldStores(uint32_t At, const Fields &F) {
  std::vector<ByteChange> Out;
  auto B = [&](uint32_t Offset, std::optional<uint8_t> V) {
    if (V) Out.push_back({At + Offset, {*V}});
  };
  auto W = [&](uint32_t Offset, std::optional<uint16_t> V) {
    // Words are split low byte first: 0xF0A0 at offset 0x08 becomes 0xA0 at 0x08 and 0xF0 at 0x09.
    if (V) Out.push_back({At + Offset, {static_cast<uint8_t>(*V), static_cast<uint8_t>(*V >> 8)}});
  };
  // Offsets 0x0D, 0x12 and 0x13 belong to no field and must stay as they were. The last byte that
  // can change is At + 0x15, the high byte of SecondaryControl.
  B(0x06, F.Kind), B(0x07, F.DriveSelect), W(0x08, F.PrimaryCommand), W(0x0A, F.PrimaryControl);
  B(0x0C, F.ChannelSelect), W(0x0E, F.PciLocation), W(0x10, F.SecondaryCommand), W(0x14, F.SecondaryControl);
  return Out;
}

// A descriptor of which only the kind byte is stored.
Fields KindOnly(uint8_t Kind) {
  Fields F;
  F.Kind = Kind;
  return F;
}

// PciLocation packs bus, device and function as bus << 8 | device << 3 | function, so 0:1F.2 gives
// 0xF8 | 2 = 0x00FA. A primary drive fills only the primary pair, from BAR0 and BAR1, and a
// secondary drive only the other pair, from BAR2 and BAR3.
const Fields PrimaryMaster = {2, 0, 0, 0xF0A0, 0xF0B4, 0x00FA, {}, {}};
const Fields PrimarySlave = {2, 1, 0, 0xF0A0, 0xF0B4, 0x00FA, {}, {}};
const Fields SecondaryMaster = {2, 0, 1, {}, {}, 0x00FA, 0xF090, 0xF0C4};
const Fields SecondarySlave = {2, 1, 1, {}, {}, 0x00FA, 0xF090, 0xF0C4};

struct DescribedCase {
  const char *Name;
  std::function<void(BoardDescription &)> Setup;
  uint32_t At;
  Fields Want;
};

std::function<void(BoardDescription &)> WithPath(std::vector<uint8_t> Path) {
  // Path is captured by value because the returned function runs after this call's argument is
  // gone.
  return [Path](BoardDescription &B) { B.Legacy.DevicePaths["cd"] = Path; };
}

// A path of exactly 64 KiB with no end node: a filler node, then Tail, ending on the last byte.
std::vector<uint8_t> PathFilling64KiBWith(std::vector<uint8_t> Tail) {
  // The 4 subtracted is the filler node's own header. With an 8-byte ATAPI node as Tail the filler
  // node is 0xFFF8 bytes long and Tail covers 0xFFF8 to 0xFFFF. With the 16-byte Tail of the
  // straddling case, its 13-byte node starts at 0xFFF0 and the next header at 0xFFFD, where only
  // three of its four bytes fit. Tail must not be empty, since a node length of 0x10000 does not
  // fit the 16-bit length field.
  std::vector<uint8_t> Filler(0x10000 - Tail.size() - 4, 0x5A);
  return Concat({DevicePathNode(0x04, 0x03, Filler), Tail});
}

TEST(OpticalDriveDescriptor, DescribesTheFirstCdRomByControllerAndDrivePosition) {
  const DescribedCase Cases[] = {
      {"secondary master (the worked example: 0:1F.2 gives 0x00FA)", WithPath(PathEndingIn(AtapiNode(1, 0))), Record,
       SecondaryMaster},
      {"primary slave", WithPath(PathEndingIn(AtapiNode(0, 1))), Record, PrimarySlave},
      {"secondary slave", WithPath(PathEndingIn(AtapiNode(1, 1))), Record, SecondarySlave},
      {"a Serial ATA last node on an IDE controller is the primary master",
       WithPath(PathEndingIn(DevicePathNode(0x03, 0x12, {0x01, 0x00, 0x01, 0x00, 0x00, 0x00}))), Record, PrimaryMaster},
      {"sub-class 6 stores only the kind",
       [](BoardDescription &B) { B.Legacy.Bbs = {CdRomAt(0, 0x1F, 2, 6)}; }, Record, KindOnly(5)},
      {"sub-class 4 stores only the kind",
       [](BoardDescription &B) { B.Legacy.Bbs = {CdRomAt(0, 0x1F, 2, 4)}; }, Record, KindOnly(5)},
      {"another sub-class stores kind 3",
       [](BoardDescription &B) { B.Legacy.Bbs = {CdRomAt(0, 0x1F, 2, 0x80)}; }, Record, KindOnly(3)},
      {"no handle in IBV1/IBV2", [](BoardDescription &B) { B.Legacy.Bbs = {CdRomAt(0, 0x1F, 2, 1)}; }, Record,
       PrimaryMaster},
      {"a handle without a device path",
       [](BoardDescription &B) {
         B.Legacy.Bbs = {CdRomAt(0, 0x1F, 2, 1)};
         B.Legacy.Bbs[0].RawHandle = 0x123456789ABCull;
       },
       Record, PrimaryMaster},
      {"a path of the end node alone", WithPath(DevicePathEnd()), Record, PrimaryMaster},
      // Without the length check the two bytes read would be the end node's 0x7F 0xFF: secondary slave.
      {"an ATAPI node of Length 4 before the end node",
       WithPath(PathEndingIn(DevicePathNode(0x03, 0x01, {}))), Record, PrimaryMaster},
      {"a node of Length 2 ends the walk at the node before it",
       WithPath(Concat({AtapiNode(1, 0), {0x01, 0x01, 0x02, 0x00}, AtapiNode(0, 1), DevicePathEnd()})), Record,
       SecondaryMaster},
      {"a first node of Length 0 leaves no node", WithPath({0x03, 0x01, 0x00, 0x00, 0x01, 0x01, 0x7F, 0xFF, 0x04, 0x00}),
       Record, PrimaryMaster},
      // The paths below have no end node and lie flush against a guard page: a walk that read a
      // header at offset 0x10000 or beyond would fault.
      {"a path without an end node whose last node ends at 64 KiB", WithPath(PathFilling64KiBWith(AtapiNode(1, 1))),
       Record, SecondarySlave},
      {"a path whose next header would straddle 64 KiB",
       WithPath(PathFilling64KiBWith(Concat({DevicePathNode(0x03, 0x01, {1, 1, 0, 0, 0, 0, 0, 0, 0}), {0x01, 0x01, 0x04}}))),
       Record, SecondarySlave},
      // Its bytes 4 and 5 would lie past 64 KiB; the filler node before it is the last one taken.
      {"an ATAPI header in the last four bytes, its node running past 64 KiB",
       WithPath(PathFilling64KiBWith({0x03, 0x01, 0x06, 0x00})), Record, PrimaryMaster},
      {"a hard disk at 0 and CD-ROMs at 2 and 5: the one at 2",
       [](BoardDescription &B) {
         BbsEntryDescription Disk = CdRomAt(0, 0x1F, 2, 6);
         Disk.DeviceType = BbsHardDisk;
         B.Legacy.DevicePaths["cd"] = PathEndingIn(AtapiNode(1, 0));
         B.Legacy.Bbs = {Disk, PlaceholderEntry(), CdRomAt(0, 0x1F, 2, 1, "cd"), PlaceholderEntry(),
                         PlaceholderEntry(), CdRomAt(3, 0, 0, 6)};
       },
       Record, SecondaryMaster},
      {"a record at 0xF0000, the first place searched",
       [](BoardDescription &B) {
         B.Legacy.DevicePaths["cd"] = PathEndingIn(AtapiNode(0, 1));
         B.Legacy.Patches = {{Record, {'-', '-', '-', '-'}}, {0xF0000, {'O', 'D', 'D', '$'}}};
       },
       0xF0000, PrimarySlave},
  };
  for (const auto &C : Cases) {
    BoardDescription B = IdeBoard();
    C.Setup(B);
    Simulator S(B);
    std::vector<uint8_t> Before = FSegmentBytes(S);
    S.Boot();
    EXPECT_EQ(FSegmentBytes(S), WithChanges(Before, FieldStores(C.At, C.Want))) << C.Name;
    EXPECT_EQ(CallsOf(S, "OpenLegacyRegion"), 1u) << C.Name;
    EXPECT_EQ(CallsOf(S, "CloseLegacyRegion"), 1u) << C.Name;
    EXPECT_THAT(S.Fw().Violations, IsEmpty()) << C.Name;
  }
}

TEST(OpticalDriveDescriptor, ReadsTheBarsThenStoresEachFieldAtItsWidthInsideOneWindow) {
  BoardDescription B = IdeBoard();
  B.Legacy.DevicePaths["cd"] = PathEndingIn(AtapiNode(1, 0));
  Simulator S(B);
  S.Boot();
  // A configuration address is 0x80000000 | bus << 16 | device << 11 | function << 8 | offset:
  // 0xF800 | 0x200 | 0x10 gives 0x8000FA10 for BAR0. All four BARs are read before the window
  // opens, though a secondary drive uses only the last two. The primary fields must get no store
  // at all, which a comparison of bytes alone could not show if the same value were written back.
  EXPECT_THAT(LegacyTraffic(S, "ready-to-boot", true), ElementsAre(CfgRead(0x8000FA10), CfgRead(0x8000FA14),  // BAR0, BAR1
                                            CfgRead(0x8000FA18), CfgRead(0x8000FA1C),  // BAR2, BAR3
                                            Open(),
                                            Store8(Record + 0x06, 2),         // ControllerKind
                                            Store16(Record + 0x10, 0xF090),   // SecondaryCommandBase
                                            Store16(Record + 0x14, 0xF0C4),   // SecondaryControlBase
                                            Store8(Record + 0x0C, 1),         // ChannelSelect
                                            Store8(Record + 0x07, 0),         // DriveSelect
                                            Store16(Record + 0x0E, 0x00FA),   // PciLocation
                                            Close()));
}

struct UntouchedCase {
  const char *Name;
  std::function<void(BoardDescription &)> Setup;
  // These two flags record how far the hook gets before it gives up. The image signature and both
  // protocols are checked before GetBbsInfo, and the path is looked up only once a CD-ROM is
  // found, but before the search for the record.
  bool CallsGetBbsInfo;
  bool LooksAtThePath;
};

TEST(OpticalDriveDescriptor, LeavesTheImageAndTheWindowAloneWhenThereIsNothingToDescribe) {
  auto NoRecord = [](BoardDescription &B) { B.Legacy.Patches = {{Record, {'-', '-', '-', '-'}}}; };
  // 0xF1238 is a multiple of 8, so a search in steps smaller than 16 could find the signature
  // there.
  const UntouchedCase Cases[] = {
      {"no CD-ROM in the table",
       [](BoardDescription &B) {
         // The disk carries a valid path, so the expected count of zero lookups shows that the
         // path of an entry that is no CD-ROM is not consulted.
         BbsEntryDescription Disk = CdRomAt(0, 0x1F, 2, 6, "cd");
         Disk.DeviceType = BbsHardDisk;
         B.Legacy.Bbs = {Disk, PlaceholderEntry()};
       },
       true, false},
      // The table lies flush against a guard page, so a read of an entry that is not there faults.
      {"an empty table", [](BoardDescription &B) { B.Legacy.Bbs.clear(); }, true, false},
      {"no \"ODD$\" record", NoRecord, true, true},
      {"\"ODD$\" only at a place that is not a multiple of 16",
       [&](BoardDescription &B) { B.Legacy.Patches = {{Record, {'-', '-', '-', '-'}}, {0xF1238, {'O', 'D', 'D', '$'}}}; },
       true, true},
      // The record's fields would run to 0x100005, past the window: treated as no record.
      {"\"ODD$\" only at 0xFFFF0",
       [&](BoardDescription &B) { B.Legacy.Patches = {{Record, {'-', '-', '-', '-'}}, {0xFFFF0, {'O', 'D', 'D', '$'}}}; },
       true, true},
      {"no $VOR", [](BoardDescription &B) { B.Legacy.Patches = {{0xFE83C, {0, 0, 0, 0}}}; }, false, false},
      {"no legacy BIOS protocol", [](BoardDescription &B) { B.Legacy.LegacyBiosPresent = false; }, false, false},
      {"no legacy services", [](BoardDescription &B) { B.Legacy.ServicesPresent = false; }, false, false},
      {"GetBbsInfo fails",
       [](BoardDescription &B) { B.Faults.push_back({"GetBbsInfo", 0, EFI_NOT_FOUND}); }, true, false},
  };
  for (const auto &C : Cases) {
    BoardDescription B = IdeBoard();
    // Set before Setup runs, so that a case may still replace it. Without the case's change the
    // board would be described as a secondary slave.
    B.Legacy.DevicePaths["cd"] = PathEndingIn(AtapiNode(1, 1));
    C.Setup(B);
    Simulator S(B);
    std::vector<uint8_t> Before = FSegmentBytes(S);
    S.Boot();
    EXPECT_EQ(FSegmentBytes(S), Before) << C.Name;
    // No BAR read, no window.
    EXPECT_THAT(LegacyTraffic(S, "ready-to-boot", true), IsEmpty()) << C.Name;
    EXPECT_EQ(CallsOf(S, "GetBbsInfo"), C.CallsGetBbsInfo ? 1u : 0u) << C.Name;
    EXPECT_EQ(HandleProtocolCalls(S, EfiDevicePathProtocolGuid), C.LooksAtThePath ? 1u : 0u) << C.Name;
    EXPECT_THAT(S.Fw().Violations, IsEmpty()) << C.Name;
  }
}

TEST(OpticalDriveDescriptor, SearchesEvery16BytePlaceOnceWithDwordReadsWhenNoRecordIsThere) {
  BoardDescription B = IdeBoard();
  B.Legacy.Patches = {{Record, {'-', '-', '-', '-'}}};
  Simulator S(B);
  S.Boot();
  std::vector<uint64_t> Reads;
  for (const auto &R : S.Log().Accesses()) {
    if (R.What == TraceRecord::Kind::MemRead && R.Address >= FSegmentBase && R.Address < FSegmentBase + FSegmentSize) {
      EXPECT_EQ(R.Width, 32u);
      Reads.push_back(R.Address);
    }
  }
  // 0x10000 / 16 gives 4096 places, plus one read of the signature. The size is asserted first
  // because the loop below indexes Reads up to 4096.
  ASSERT_EQ(Reads.size(), 1u + 4096u);
  EXPECT_EQ(Reads[0], 0xFE83Cu);  // the image signature
  for (size_t I = 0; I < 4096; ++I) {
    // The last place read is 0xF0000 + 16 * 4095 = 0xFFFF0, so the search visits it even though a
    // record there is not accepted.
    ASSERT_EQ(Reads[1 + I], 0xF0000u + 16 * I);
  }
}

}  // namespace
}  // namespace sim
