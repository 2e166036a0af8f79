// The section registry through the simulated firmware: the pool blocks and configuration-table
// entry of start-up, growth in steps of 16, replacement of a known GUID, and the growth failures of
// start-up and of a registry holding entries, which keep every entry and leak no block.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "driver/sections/section_registry.h"
#include "sim/efi_names.h"
#include "sim/simulator.h"
#include "tests/support/boot_helpers.h"

namespace sim {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

EFI_STATUS EFIAPI OtherInfo(const VOID *, UINT32 *, UINT32 *, UINT16 *) { return EFI_SUCCESS; }
EFI_STATUS EFIAPI OtherDecode(const VOID *, VOID **, VOID *, UINT32 *) { return EFI_SUCCESS; }

EFI_GUID Numbered(UINT32 N) { return {N, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}}; }

// A simulator whose pool blocks from before the boot (the board's own) are set aside, so that the
// live blocks counted are the driver's.
class RegistryBoot {
 public:
  explicit RegistryBoot(BoardDescription B) : S(std::move(B)) {
    for (const auto &[Block, Info] : S.Fw().Pool()) {
      if (!Info.Freed) Board.insert(Block);
    }
    S.Boot();
  }

  std::vector<UINTN> LiveBlockSizes() {
    std::vector<UINTN> Sizes;
    for (const auto &[Block, Info] : S.Fw().Pool()) {
      if (!Info.Freed && !Board.contains(Block)) Sizes.push_back(Info.Size);
    }
    std::sort(Sizes.begin(), Sizes.end());
    return Sizes;
  }
  bool Live(const VOID *Block) {
    auto It = S.Fw().Pool().find(const_cast<VOID *>(Block));
    return It != S.Fw().Pool().end() && !It->second.Freed;
  }
  UINTN ConfigurationEntries() { return S.Fw().SystemTable()->NumberOfTableEntries; }
  // Makes the call of Service that is the After-th from now fail.
  void FailCallAfter(const char *Service, unsigned After) {
    S.Fw().Faults.Add({Service, S.Fw().Faults.CallsOf(Service) + After, EFI_OUT_OF_RESOURCES});
  }

  Simulator S;

 private:
  std::set<const VOID *> Board;
};

TEST(SectionRegistry, StartUpRegistersTheTianoHandlersAndInstallsTheGuidCopy) {
  RegistryBoot R(EntryOnlyBoard());
  // Three tables of 16 entries, then the 16-byte copy of the GUID.
  std::vector<UINTN> Asked;
  for (const auto &C : R.S.Log().Calls("AllocatePool")) {
    EXPECT_EQ(C.Args[0], EfiBootServicesData);
    Asked.push_back(C.Args[1]);
  }
  EXPECT_THAT(Asked, ElementsAre(256, 128, 128, 16));
  EXPECT_THAT(R.LiveBlockSizes(), ElementsAre(16, 128, 128, 256));
  const auto &Registry = SectionHandlerRegistry;
  EXPECT_EQ(Registry.HandlerCount, 1u);
  EXPECT_EQ(Registry.HandlerCapacity, 16u);
  EXPECT_TRUE(GuidEquals(Registry.HandlerGuids[0], TianoSectionGuid));
  EXPECT_EQ(Registry.InfoHandlers[0], &TianoSectionInfo);
  EXPECT_EQ(Registry.DecodeHandlers[0], &TianoSectionDecode);
  // The firmware's fresh pool is not zero: the unused entries were cleared.
  for (UINT32 I = 1; I < 16; ++I) {
    EXPECT_EQ(Registry.InfoHandlers[I], nullptr);
    EXPECT_EQ(Registry.DecodeHandlers[I], nullptr);
    EXPECT_EQ(Registry.HandlerGuids[I].Data1, 0u);
  }
  const EFI_SYSTEM_TABLE *T = R.S.Fw().SystemTable();
  ASSERT_EQ(T->NumberOfTableEntries, 1u);
  EXPECT_TRUE(GuidEquals(T->ConfigurationTable[0].VendorGuid, TianoSectionGuid));
  EXPECT_EQ(std::memcmp(T->ConfigurationTable[0].VendorTable, &TianoSectionGuid, 16), 0);
}

TEST(SectionRegistry, RegisteringAKnownGuidReplacesItsHandlersOnly) {
  RegistryBoot R(EntryOnlyBoard());
  size_t Allocations = R.S.Log().Calls("AllocatePool").size();
  RegisterSectionHandlers(&TianoSectionGuid, OtherInfo, OtherDecode);
  EXPECT_EQ(SectionHandlerRegistry.HandlerCount, 1u);
  EXPECT_EQ(SectionHandlerRegistry.InfoHandlers[0], &OtherInfo);
  EXPECT_EQ(SectionHandlerRegistry.DecodeHandlers[0], &OtherDecode);
  EXPECT_THAT(R.S.Log().Calls("AllocatePool"), SizeIs(Allocations));
  EXPECT_EQ(R.ConfigurationEntries(), 1u);
}

TEST(SectionRegistry, TheSeventeenthGuidGrowsAllTablesKeepingTheEntries) {
  RegistryBoot R(EntryOnlyBoard());
  for (UINT32 N = 1; N <= 16; ++N) {
    EFI_GUID G = Numbered(N);
    RegisterSectionHandlers(&G, OtherInfo, OtherDecode);
  }
  const auto &Registry = SectionHandlerRegistry;
  EXPECT_EQ(Registry.HandlerCount, 17u);
  EXPECT_EQ(Registry.HandlerCapacity, 32u);
  EXPECT_TRUE(GuidEquals(Registry.HandlerGuids[0], TianoSectionGuid));
  EXPECT_EQ(Registry.InfoHandlers[0], &TianoSectionInfo);
  for (UINT32 N = 1; N <= 16; ++N) {
    EXPECT_EQ(Registry.HandlerGuids[N].Data1, N);
    EXPECT_EQ(Registry.DecodeHandlers[N], &OtherDecode);
  }
  for (UINT32 I = 17; I < 32; ++I) {
    EXPECT_EQ(Registry.InfoHandlers[I], nullptr);
    EXPECT_EQ(Registry.HandlerGuids[I].Data1, 0u);
  }
  EXPECT_EQ(R.ConfigurationEntries(), 17u);
  // Three tables of 32 entries and 17 GUID copies; the 16-entry tables were freed.
  std::vector<UINTN> Want(17, 16);
  Want.insert(Want.end(), {256, 256, 512});
  EXPECT_EQ(R.LiveBlockSizes(), Want);
  EXPECT_THAT(R.S.Fw().Violations, IsEmpty());
}

// The registry's pool calls at start-up, counted from the entry's first: the three tables of the
// first growth (256, 128, 128 bytes), the same again for the growth the registration retries when
// the first failed, then the GUID copy. Whatever fails, the entry completes as a clean one does.
TEST(SectionRegistry, GrowthFailuresAtStartUp) {
  struct Case {
    const char *Name;
    std::vector<FaultRule> Faults;
    UINT32 Count;                  // entries registered
    std::vector<UINTN> LiveBlocks;  // every block still allocated, by size
    UINTN ConfigurationEntries;
    size_t Frees;
  };
  const std::vector<UINTN> Tables = {128, 128, 256};
  const std::vector<UINTN> TablesAndCopy = {16, 128, 128, 256};
  const Case Cases[] = {
      {"the first growth's second table fails; the registration grows again",
       {{"AllocatePool", 2, EFI_OUT_OF_RESOURCES}}, 1, TablesAndCopy, 1, 1},
      {"both growths fail at their first table",
       {{"AllocatePool", 1, EFI_OUT_OF_RESOURCES}, {"AllocatePool", 2, EFI_OUT_OF_RESOURCES}}, 0, {}, 0, 0},
      {"both growths fail at their third table",
       {{"AllocatePool", 3, EFI_OUT_OF_RESOURCES}, {"AllocatePool", 6, EFI_OUT_OF_RESOURCES}}, 0, {}, 0, 4},
      {"no pool for the GUID copy: registered, without an entry", {{"AllocatePool", 4, EFI_OUT_OF_RESOURCES}}, 1,
       Tables, 0, 0},
      {"a failed configuration-table install keeps the copy",
       {{"InstallConfigurationTable", 1, EFI_OUT_OF_RESOURCES}}, 1, TablesAndCopy, 0, 0},
  };
  std::vector<std::string> CleanWatches;
  {
    RegistryBoot Clean(EntryOnlyBoard());
    for (const auto &C : Clean.S.Log().Calls("RegisterProtocolNotify")) CleanWatches.push_back(GuidName(C.Guid));
  }
  for (const Case &C : Cases) {
    BoardDescription B = EntryOnlyBoard();
    B.Faults = C.Faults;
    RegistryBoot R(B);
    const auto &Registry = SectionHandlerRegistry;
    EXPECT_EQ(R.S.EntryStatus(), EFI_SUCCESS) << C.Name;
    EXPECT_EQ(Registry.HandlerCount, C.Count) << C.Name;
    EXPECT_EQ(Registry.HandlerCapacity, C.Count == 0 ? 0u : 16u) << C.Name;
    EXPECT_EQ(R.LiveBlockSizes(), C.LiveBlocks) << C.Name;
    EXPECT_EQ(R.ConfigurationEntries(), C.ConfigurationEntries) << C.Name;
    EXPECT_THAT(R.S.Log().Calls("FreePool"), SizeIs(C.Frees)) << C.Name;
    if (C.Count == 0) {
      EXPECT_EQ(Registry.HandlerGuids, nullptr) << C.Name;
      EXPECT_EQ(Registry.DecodeHandlers, nullptr) << C.Name;
      EXPECT_EQ(Registry.InfoHandlers, nullptr) << C.Name;
      EXPECT_THAT(R.S.Log().Calls("InstallConfigurationTable"), IsEmpty()) << C.Name;
    }
    std::vector<std::string> Watches;
    for (const auto &W : R.S.Log().Calls("RegisterProtocolNotify")) Watches.push_back(GuidName(W.Guid));
    EXPECT_EQ(Watches, CleanWatches) << C.Name << ": start-up goes on";
    EXPECT_THAT(R.S.Fw().Violations, IsEmpty()) << C.Name;
  }
}

// A growth that fails on a registry holding entries keeps every entry and every block it still
// references (the failing table's old block is neither lost nor freed); a later growth succeeds.
TEST(SectionRegistry, AGrowthFailureOnAFullRegistryKeepsTheEntriesAndLeaksNothing) {
  RegistryBoot R(EntryOnlyBoard());
  for (UINT32 N = 1; N < 16; ++N) {
    EFI_GUID G = Numbered(N);
    RegisterSectionHandlers(&G, OtherInfo, OtherDecode);
  }
  ASSERT_EQ(SectionHandlerRegistry.HandlerCount, 16u);
  R.FailCallAfter("AllocatePool", 2);  // the decode-handler table's new block
  EFI_GUID Extra = Numbered(99);
  RegisterSectionHandlers(&Extra, OtherInfo, OtherDecode);
  const auto &Registry = SectionHandlerRegistry;
  EXPECT_EQ(Registry.HandlerCount, 16u);
  EXPECT_EQ(Registry.HandlerCapacity, 16u);
  EXPECT_TRUE(GuidEquals(Registry.HandlerGuids[0], TianoSectionGuid));
  EXPECT_EQ(Registry.HandlerGuids[15].Data1, 15u);
  EXPECT_EQ(Registry.DecodeHandlers[15], &OtherDecode);
  for (const VOID *Block : {static_cast<const VOID *>(Registry.HandlerGuids),
                            static_cast<const VOID *>(Registry.DecodeHandlers),
                            static_cast<const VOID *>(Registry.InfoHandlers)}) {
    EXPECT_TRUE(R.Live(Block));
  }
  // The 16 GUID copies and the three tables, the GUID table already grown to 32 entries.
  std::vector<UINTN> Want(16, 16);
  Want.insert(Want.end(), {128, 128, 512});
  EXPECT_EQ(R.LiveBlockSizes(), Want);

  RegisterSectionHandlers(&Extra, OtherInfo, OtherDecode);
  EXPECT_EQ(Registry.HandlerCount, 17u);
  EXPECT_EQ(Registry.HandlerCapacity, 32u);
  EXPECT_EQ(Registry.HandlerGuids[15].Data1, 15u);
  EXPECT_EQ(Registry.HandlerGuids[16].Data1, 99u);
  EXPECT_EQ(Registry.InfoHandlers[16], &OtherInfo);
  EXPECT_EQ(Registry.InfoHandlers[17], nullptr);
  EXPECT_THAT(R.S.Fw().Violations, IsEmpty());
}

}  // namespace
}  // namespace sim
