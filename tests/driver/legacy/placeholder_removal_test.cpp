// Placeholder removal through the simulator: which indexes reach RemoveBbsEntry, in which order,
// what a marking and a compacting table end as, and a table longer than an 8-bit index reaches.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "sim/components/legacy_bios_component.h"
#include "sim/report.h"
#include "tests/driver/legacy/legacy_fixture.h"

namespace sim {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

BbsEntryDescription EntryAt(uint32_t Bus, uint32_t Device, uint32_t Function) {
  BbsEntryDescription E;
  E.Bus = Bus, E.Device = Device, E.Function = Function, E.DeviceType = BbsHardDisk;
  return E;
}

std::vector<uint64_t> RemovedIndexes(Simulator &S) {
  std::vector<uint64_t> Out;
  for (const auto &C : S.Log().Calls("RemoveBbsEntry")) Out.push_back(C.Args[1]);
  return Out;
}

struct RemovalCase {
  const char *Name;
  std::function<void(BoardDescription &)> Setup;
  std::vector<uint64_t> Removed;
  bool CallsGetBbsInfo = true;
};

TEST(PlaceholderRemoval, RemovesExactlyTheEntriesThatNameNoFunction) {
  const RemovalCase Cases[] = {
      {"the reference table", [](BoardDescription &) {}, {1, 3}},
      {"an empty table", [](BoardDescription &B) { B.Legacy.Bbs.clear(); }, {}},
      {"0xFF, 0xFF and 0 is a function",
       [](BoardDescription &B) { B.Legacy.Bbs = {EntryAt(0xFF, 0xFF, 0)}; }, {}},
      {"0xFFFFFFFF in all three fields does not match",
       [](BoardDescription &B) { B.Legacy.Bbs = {EntryAt(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF)}; }, {}},
      {"placeholders at 0 and 7, in index order",
       [](BoardDescription &B) {
         B.Legacy.Bbs = std::vector<BbsEntryDescription>(9, EntryAt(0, 0x1F, 2));
         B.Legacy.Bbs[0] = B.Legacy.Bbs[7] = PlaceholderEntry();
       },
       {0, 7}},
      {"no legacy services: the table is not read", [](BoardDescription &B) { B.Legacy.ServicesPresent = false; }, {},
       false},
      {"no legacy BIOS protocol", [](BoardDescription &B) { B.Legacy.LegacyBiosPresent = false; }, {}, false},
      {"GetBbsInfo fails", [](BoardDescription &B) { B.Faults.push_back({"GetBbsInfo", 0, EFI_DEVICE_ERROR}); }, {}},
      // A failed removal is not examined; the walk goes on.
      {"the first removal fails", [](BoardDescription &B) { B.Faults.push_back({"RemoveBbsEntry", 1, EFI_DEVICE_ERROR}); },
       {1, 3}},
  };
  for (const auto &C : Cases) {
    BoardDescription B = BoardWithScript({"entry", "legacy-boot"});
    C.Setup(B);
    Simulator S(B);
    S.Boot();
    EXPECT_THAT(RemovedIndexes(S), ElementsAreArray(C.Removed)) << C.Name;
    EXPECT_EQ(CallsOf(S, "GetBbsInfo"), C.CallsGetBbsInfo ? 1u : 0u) << C.Name;
    EXPECT_THAT(S.Fw().Violations, IsEmpty()) << C.Name;
  }
}

// Entries are packed: their fields are copied out (uint16_t{...}) before a matcher takes a reference.
TEST(PlaceholderRemoval, MarkedEntriesTakeTheIgnorePriorityAndKeepTheirPlaces) {
  Simulator S(BoardWithScript({"entry", "legacy-boot"}));
  S.Boot();
  auto *Bios = S.Component<LegacyBiosComponent>();
  ASSERT_EQ(Bios->Count(), 5);
  std::vector<uint16_t> Priorities;
  for (UINT16 I = 0; I < Bios->Count(); ++I) Priorities.push_back(uint16_t{Bios->Table()[I].BootPriority});
  EXPECT_THAT(Priorities, ElementsAreArray<uint16_t>({0, 0xFFFC, 1, 0xFFFC, 4}));
}

// The walk keeps the count and pointer it read first and never revisits an index: when the table
// compacts, a placeholder that moves into the removed slot is passed over, as the interface has it.
TEST(PlaceholderRemoval, ACompactingTableIsWalkedWithTheFirstCountAndNoIndexTwice) {
  BoardDescription B = BoardWithScript({"entry", "legacy-boot"});
  B.Legacy.Removal = BbsRemoval::Compact;
  B.Legacy.Bbs = {EntryAt(0, 0x1F, 2), PlaceholderEntry(), PlaceholderEntry(BbsFloppy), EntryAt(0, 0x19, 0)};
  Simulator S(B);
  S.Boot();
  EXPECT_THAT(RemovedIndexes(S), ElementsAreArray<uint64_t>({1}));
  auto *Bios = S.Component<LegacyBiosComponent>();
  ASSERT_EQ(Bios->Count(), 3);
  EXPECT_EQ(uint16_t{Bios->Table()[1].DeviceType}, BbsFloppy);  // the second placeholder, now at 1
  EXPECT_EQ(uint32_t{Bios->Table()[2].Device}, 0x19u);
}

// An 8-bit index cannot name entry 256 or later; truncated, 260 would name entry 4.
TEST(PlaceholderRemoval, LeavesPlaceholdersPastIndex255InPlace) {
  BoardDescription B = BoardWithScript({"entry", "legacy-boot"});
  B.Legacy.Bbs = std::vector<BbsEntryDescription>(300, EntryAt(0, 0x1F, 2));
  for (size_t I : {5, 255, 256, 260}) B.Legacy.Bbs[I] = PlaceholderEntry();
  Simulator S(B);
  S.Boot();
  EXPECT_THAT(RemovedIndexes(S), ElementsAreArray<uint64_t>({5, 255}));
  auto *Bios = S.Component<LegacyBiosComponent>();
  EXPECT_EQ(uint16_t{Bios->Table()[4].BootPriority}, 0);
  EXPECT_EQ(uint16_t{Bios->Table()[256].BootPriority}, 0);
  // The report's table shows the two placeholders still in use past index 255.
  const nlohmann::json Table = BuildReport(S, false)["areas"]["legacy"]["bbs_table"];
  ASSERT_EQ(Table.size(), 300u);
  size_t LeftAbove = 0;
  for (size_t I = 256; I < Table.size(); ++I) {
    LeftAbove += Table[I]["location"] == "FF:FF.FF" && Table[I]["boot_priority"] != "0xFFFC";
  }
  EXPECT_EQ(LeftAbove, 2u);
}

}  // namespace
}  // namespace sim
