// The network controller flag policy: the two rules as a table of Setup bytes, locations, classes
// and failures; the run that does nothing when both bytes are 0; and records delivered together.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driver/devices/nic_policy.h"
#include "sim/components/device_records_component.h"
#include "tests/driver/devices/device_boards.h"

namespace sim {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr uint32_t Nic = 0x020000, Usb = 0x0C0320;

struct Case {
  const char *What;
  uint8_t OnboardLanMode, SecondLanMode;
  PciLocation Device;
  uint32_t ClassCode;
  int SecondaryBus;  // of root port 0:1C.1; -1: no root port
  const char *Failing = nullptr;  // a PCI I/O member that fails for the device
  uint8_t FlagAfter = 0;
};

struct RecordOf {
  PciLocation Location;
  uint8_t Flag = 1;
  bool PciIo = true;
  bool NullInterface = false;
};

// The board's device records, in order.
void SetRecords(BoardDescription &B, std::initializer_list<RecordOf> Records) {
  B.Devices.DeviceRecords.Count = 0;
  for (const RecordOf &R : Records) {
    B.Devices.DeviceRecords.Records[B.Devices.DeviceRecords.Count++] = {
        {R.Location.Bus, R.Location.Device, R.Location.Function}, R.Flag, R.PciIo, R.NullInterface};
  }
}

// One record, for one device, with flag 1; the board's root port 0:1C.1 as the case says.
BoardDescription PolicyBoard(const Case &C) {
  std::vector<PciFunctionDescription> Pci = {PciDevice(C.Device, C.ClassCode)};
  if (C.SecondaryBus >= 0) Pci.push_back(PciRootPort({0, 0x1C, 1}, static_cast<uint8_t>(C.SecondaryBus)));
  BoardDescription B = DeviceBoard(Pci, {"entry", "device-records"});
  (*B.Setup)[566] = C.OnboardLanMode;
  (*B.Setup)[567] = C.SecondLanMode;
  SetRecords(B, {{C.Device, 1}});
  if (C.Failing != nullptr) B.Devices.PciIo.Failures = {{C.Device, C.Failing, EFI_DEVICE_ERROR}};
  return B;
}

uint8_t FlagOf(Simulator &S, size_t Index = 0) {
  return S.Models().Records.Flag(Index);
}

TEST(NicPolicy, ClearsTheFlagOnlyWhereARuleAndItsSetupByteMatch) {
  const Case Cases[] = {
      {"onboard LAN, mode 1", 1, 0, {0, 0x19, 0}, Nic, 2, nullptr, 0},
      {"onboard LAN, mode 2", 2, 0, {0, 0x19, 0}, Nic, 2, nullptr, 1},
      {"onboard LAN, mode 2, but rule 2 matches bus 0", 2, 1, {0, 0x19, 0}, Nic, 0, nullptr, 0},
      {"behind 0:1C.1 (bus 3), any device and function", 0, 1, {3, 0, 1}, Nic, 3, nullptr, 0},
      {"on another bus", 0, 1, {4, 0, 0}, Nic, 3, nullptr, 1},
      {"behind 0:1C.1, mode 2", 0, 2, {3, 0, 0}, Nic, 3, nullptr, 1},
      {"not a network controller", 1, 1, {0, 0x19, 0}, Usb, 0, nullptr, 1},
      {"class read fails", 1, 1, {0, 0x19, 0}, Nic, 0, "Pci.Read", 1},
      {"location fails: rule 2 compares bus 0", 1, 1, {0, 0x19, 0}, Nic, 0, "GetLocation", 0},
      {"location fails: rule 1 does not apply", 1, 1, {0, 0x19, 0}, Nic, 3, "GetLocation", 1},
      {"root port absent: its bus reads 0xFF", 0, 1, {2, 0, 0}, Nic, -1, nullptr, 1},
  };
  for (const Case &C : Cases) {
    Simulator S(PolicyBoard(C));
    S.Boot();
    EXPECT_EQ(FlagOf(S), C.FlagAfter) << C.What;
    EXPECT_EQ(S.Models().Records.Entry(0).Installations, 1u) << C.What;
  }
}

TEST(NicPolicy, ReadsTheClassByteAsOneByteAtOffset0B) {
  Simulator S(PolicyBoard({"", 1, 0, {0, 0x19, 0}, Nic, 2}));
  S.Boot();
  auto Reads = S.Log().Calls("Pci.Read");
  ASSERT_EQ(Reads.size(), 1u);
  EXPECT_EQ(Reads[0].Args[1], static_cast<uint64_t>(EfiPciIoWidthUint8));
  EXPECT_EQ(Reads[0].Args[2], 0x0Bu);
  EXPECT_EQ(Reads[0].Args[3], 1u);
}

TEST(NicPolicy, BothSetupBytesZeroOrNoSetupChangesNothingAndAsksForNoHandle) {
  for (bool Missing : {false, true}) {
    BoardDescription B = PolicyBoard({"", 0, 0, {0, 0x19, 0}, Nic, 0});
    if (Missing) {
      (*B.Setup)[566] = (*B.Setup)[567] = 1;
      B.Setup->push_back(0);  // 1010 bytes: unreadable
    }
    Simulator S(B);
    S.Boot();
    EXPECT_EQ(FlagOf(S), 1) << "setup missing " << Missing;
    EXPECT_THAT(S.Log().Calls("LocateHandle"), IsEmpty());
    EXPECT_THAT(S.Log().Accesses(), IsEmpty());
  }
}

TEST(NicPolicy, RecordsWithoutAnInterfaceOrPciIoAreLeftAloneAndTheNextRecordIsStillSeen) {
  BoardDescription B = DeviceBoard({PciDevice({0, 0x19, 0}, Nic), PciDevice({0, 0x1F, 6}, Nic),
                                    PciDevice({0, 0x1E, 0}, Nic), PciRootPort({0, 0x1C, 1}, 0)},
                                   {"entry", "device-records"});
  SetRecords(B, {{{0, 0x19, 0}, 1, true, true},  // installed with a null interface
                 {{0, 0x1F, 6}, 1, false},       // names no PCI I/O
                 {{0, 0x1E, 0}, 1}});            // bus 0 = the root port's bus: rule 2
  B.Devices.DeviceRecords.FromNotification = true;
  Simulator S(B);
  S.Boot();
  EXPECT_EQ(FlagOf(S, 0), 1);
  EXPECT_EQ(FlagOf(S, 1), 1);
  EXPECT_EQ(FlagOf(S, 2), 0);
  EXPECT_EQ(S.Log().Calls("Pci.Read").size(), 1u);
  EXPECT_THAT(S.Fw().Violations, IsEmpty());
}

// Records installed before the notification can run arrive as one run with several handles queued.
TEST(NicPolicy, RecordsDeliveredTogetherAreAllExaminedInOneRun) {
  for (bool FromNotification : {true, false}) {
    BoardDescription B = BoardWithScript({"entry", "device-records"});  // 0:19.0, 2:00.0 and 0:1F.2
    B.Devices.DeviceRecords.FromNotification = FromNotification;
    if (!FromNotification) B.Script.back().Tpl = TPL_CALLBACK;
    Simulator S(B);
    S.Boot();
    unsigned Runs = 0;
    for (const auto &R : S.Log().All()) {
      Runs += R.What == TraceRecord::Kind::Notify && R.Args[2] == reinterpret_cast<uint64_t>(ApplyNicPolicy);
    }
    EXPECT_EQ(Runs, 1u);
    std::vector<EFI_STATUS> Located;
    for (const auto &C : S.Log().Calls("LocateHandle")) Located.push_back(C.Status);
    EXPECT_THAT(Located, ElementsAre(EFI_SUCCESS, EFI_SUCCESS, EFI_SUCCESS, EFI_NOT_FOUND));
    EXPECT_EQ(FlagOf(S, 0), 0) << "onboard LAN";
    EXPECT_EQ(FlagOf(S, 1), 0) << "behind 0:1C.1";
    EXPECT_EQ(FlagOf(S, 2), 1) << "the SATA controller";
  }
}

}  // namespace
}  // namespace sim
