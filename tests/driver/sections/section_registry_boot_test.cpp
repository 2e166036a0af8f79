// The registry at start-up, through the simulated firmware: its pool blocks, the configuration-table
// entry, and the growth failures that the entry point absorbs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "driver/sections/section_registry.h"
#include "sim/simulator.h"
#include "tests/support/boot_helpers.h"

namespace sim {
namespace {

using ::testing::ElementsAre;
using ::testing::SizeIs;

// Boots the entry-only board, with and without injected service failures, and checks what the
// global section registry, the call log and the system table hold afterwards. A fault names a
// service and which of its calls fails, counted from 1, so the tests depend on the order of
// start-up allocations: three tables, another set if the first growth failed, then the GUID copy.
// The expected counts also need each boot to start with an empty registry.
std::vector<UINTN> PoolSizes(Simulator &S) {
  std::vector<UINTN> Sizes;
  for (const auto &C : S.Log().Calls("AllocatePool")) {
    Sizes.push_back(C.Args[1]);
  }
  return Sizes;
}

// The sizes follow from 16 entries: 16 GUIDs of 16 bytes make 256, and 16 handler pointers of 8
// bytes make 128 for each handler table.
TEST(SectionRegistryAtStartUp, AmpleMemoryGivesThreeTablesAndOneConfigurationEntry) {
  Simulator S(EntryOnlyBoard());
  S.Boot();
  // Three tables of 16 entries, then the 16-byte copy of the GUID.
  EXPECT_THAT(PoolSizes(S), ElementsAre(256, 128, 128, 16));
  for (const auto &C : S.Log().Calls("AllocatePool")) {
    EXPECT_EQ(C.Args[0], EfiBootServicesData);
  }
  EXPECT_EQ(SectionHandlerRegistry.HandlerCount, 1u);
  EXPECT_EQ(SectionHandlerRegistry.HandlerCapacity, 16u);
  const EFI_SYSTEM_TABLE *T = S.Fw().SystemTable();
  // Must stop the test on a mismatch, because the lines below index entry 0.
  ASSERT_EQ(T->NumberOfTableEntries, 1u);
  EXPECT_TRUE(GuidEquals(T->ConfigurationTable[0].VendorGuid, TianoSectionGuid));
  EXPECT_EQ(std::memcmp(T->ConfigurationTable[0].VendorTable, &TianoSectionGuid, 16), 0);
}

TEST(SectionRegistryAtStartUp, FirstGrowthFailingIsRepairedByTheRegistration) {
  BoardDescription B = EntryOnlyBoard();
  // Call 1 succeeds and its block is freed when call 2 fails. The registration then grows again
  // with calls 3 to 5, and call 6 is the GUID copy.
  B.Faults.push_back({"AllocatePool", 2, EFI_OUT_OF_RESOURCES});  // the first growth's second table
  Simulator S(B);
  S.Boot();
  EXPECT_EQ(S.EntryStatus(), EFI_SUCCESS);
  EXPECT_THAT(S.Log().Calls("FreePool"), SizeIs(1));  // the table grown before the failure
  EXPECT_EQ(SectionHandlerRegistry.HandlerCount, 1u);
  EXPECT_EQ(SectionHandlerRegistry.HandlerCapacity, 16u);
  EXPECT_EQ(S.Fw().SystemTable()->NumberOfTableEntries, 1u);
  EXPECT_THAT(S.Fw().Violations, SizeIs(0));
}

TEST(SectionRegistryAtStartUp, BothGrowthsFailingLeaveNothingRegisteredAndEntryCompletes) {
  BoardDescription B = EntryOnlyBoard();
  B.Faults.push_back({"AllocatePool", 1, EFI_OUT_OF_RESOURCES});
  // Call 1 ended the first growth at its first table, so call 2 is already the first table of the
  // retry.
  B.Faults.push_back({"AllocatePool", 2, EFI_OUT_OF_RESOURCES});
  Simulator S(B);
  S.Boot();
  EXPECT_EQ(S.EntryStatus(), EFI_SUCCESS);
  EXPECT_EQ(SectionHandlerRegistry.HandlerCount, 0u);
  EXPECT_EQ(SectionHandlerRegistry.HandlerCapacity, 0u);
  EXPECT_EQ(SectionHandlerRegistry.HandlerGuids, nullptr);
  EXPECT_EQ(S.Fw().SystemTable()->NumberOfTableEntries, 0u);
  EXPECT_THAT(S.Log().Calls("InstallConfigurationTable"), SizeIs(0));
  // Start-up goes on: the entry hooks' three watches and the three milestones'.
  EXPECT_THAT(S.Log().Calls("RegisterProtocolNotify"), SizeIs(6)) << "start-up goes on";
}

TEST(SectionRegistryAtStartUp, NoPoolForTheGuidCopyKeepsTheRegistrationWithoutAnEntry) {
  BoardDescription B = EntryOnlyBoard();
  // With no earlier failure, calls 1 to 3 are the tables and call 4 is the GUID copy.
  B.Faults.push_back({"AllocatePool", 4, EFI_OUT_OF_RESOURCES});
  Simulator S(B);
  S.Boot();
  EXPECT_EQ(SectionHandlerRegistry.HandlerCount, 1u);
  EXPECT_EQ(S.Fw().SystemTable()->NumberOfTableEntries, 0u);
}

TEST(SectionRegistryAtStartUp, AFailedConfigurationTableInstallIsIgnored) {
  BoardDescription B = EntryOnlyBoard();
  B.Faults.push_back({"InstallConfigurationTable", 1, EFI_OUT_OF_RESOURCES});
  Simulator S(B);
  S.Boot();
  EXPECT_EQ(S.EntryStatus(), EFI_SUCCESS);
  EXPECT_EQ(SectionHandlerRegistry.HandlerCount, 1u);
  EXPECT_THAT(S.Log().Calls("FreePool"), SizeIs(0)) << "the copy stays allocated";
}

}  // namespace
}  // namespace sim
