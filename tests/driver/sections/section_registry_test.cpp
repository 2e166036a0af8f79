// The section registry against a minimal pool and configuration table: growth in steps of 16,
// replacement of a known GUID, the configuration-table copy, and growth failures on an empty
// and on a non-empty registry (which keeps its entries and leaks no block).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "driver/platform/service_context.h"
#include "driver/sections/section_registry.h"

namespace {

// Pool blocks by address with their sizes; AllocatePool fails on the calls listed in FailCalls
// (counted from 1).
struct FakePool {
  std::map<void *, size_t> Blocks;
  std::vector<int> FailCalls;
  int Calls = 0;
  std::vector<std::pair<EFI_GUID, void *>> ConfigurationTable;
};
FakePool *Pool;

EFI_STATUS EFIAPI FakeAllocatePool(EFI_MEMORY_TYPE Type, UINTN Size, VOID **Buffer) {
  EXPECT_EQ(Type, EfiBootServicesData);
  ++Pool->Calls;
  for (int F : Pool->FailCalls) {
    if (F == Pool->Calls) {
      return EFI_OUT_OF_RESOURCES;
    }
  }
  *Buffer = std::malloc(Size);
  std::memset(*Buffer, 0xCC, Size);  // pool content is not zero
  Pool->Blocks[*Buffer] = Size;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFreePool(VOID *Buffer) {
  EXPECT_EQ(Pool->Blocks.erase(Buffer), 1u);
  std::free(Buffer);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeInstallConfigurationTable(const EFI_GUID *Guid, VOID *Table) {
  Pool->ConfigurationTable.push_back({*Guid, Table});
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI OtherInfo(const VOID *, UINT32 *, UINT32 *, UINT16 *) { return EFI_SUCCESS; }
EFI_STATUS EFIAPI OtherDecode(const VOID *, VOID **, VOID *, UINT32 *) { return EFI_SUCCESS; }

class SectionRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    Pool = &State;
    std::memset(&Services, 0, sizeof(Services));
    Services.AllocatePool = FakeAllocatePool;
    Services.FreePool = FakeFreePool;
    Services.InstallConfigurationTable = FakeInstallConfigurationTable;
    ServiceContext.BootServices = &Services;
    std::memset(&SectionHandlerRegistry, 0, sizeof(SectionHandlerRegistry));
  }
  void TearDown() override {
    for (auto &[Block, Size] : State.Blocks) {
      std::free(Block);
    }
    ServiceContext.BootServices = nullptr;
  }
  static EFI_GUID Numbered(UINT32 N) { return {N, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}}; }
  std::vector<size_t> BlockSizes() const {
    std::vector<size_t> Sizes;
    for (auto &[Block, Size] : State.Blocks) {
      Sizes.push_back(Size);
    }
    std::sort(Sizes.begin(), Sizes.end());
    return Sizes;
  }

  FakePool State;
  EFI_BOOT_SERVICES Services;
};

TEST_F(SectionRegistry, StartUpRegistersTianoHandlersAndInstallsTheGuidCopy) {
  StartSectionExtraction();
  const auto &R = SectionHandlerRegistry;
  EXPECT_EQ(R.HandlerCount, 1u);
  EXPECT_EQ(R.HandlerCapacity, 16u);
  EXPECT_EQ(BlockSizes(), (std::vector<size_t>{16, 128, 128, 256}));
  EXPECT_TRUE(GuidEquals(R.HandlerGuids[0], TianoSectionGuid));
  EXPECT_EQ(R.InfoHandlers[0], &TianoSectionInfo);
  EXPECT_EQ(R.DecodeHandlers[0], &TianoSectionDecode);
  for (UINT32 I = 1; I < 16; ++I) {
    EXPECT_EQ(R.InfoHandlers[I], nullptr);
    EXPECT_EQ(R.DecodeHandlers[I], nullptr);
    EXPECT_EQ(R.HandlerGuids[I].Data1, 0u);
  }
  ASSERT_EQ(State.ConfigurationTable.size(), 1u);
  EXPECT_TRUE(GuidEquals(State.ConfigurationTable[0].first, TianoSectionGuid));
  EXPECT_EQ(std::memcmp(State.ConfigurationTable[0].second, &TianoSectionGuid, 16), 0);
}

TEST_F(SectionRegistry, RegisteringAKnownGuidReplacesItsHandlersOnly) {
  StartSectionExtraction();
  size_t Calls = State.Calls;
  RegisterSectionHandlers(&TianoSectionGuid, OtherInfo, OtherDecode);
  EXPECT_EQ(SectionHandlerRegistry.HandlerCount, 1u);
  EXPECT_EQ(SectionHandlerRegistry.InfoHandlers[0], &OtherInfo);
  EXPECT_EQ(SectionHandlerRegistry.DecodeHandlers[0], &OtherDecode);
  EXPECT_EQ(State.Calls, static_cast<int>(Calls));
  EXPECT_EQ(State.ConfigurationTable.size(), 1u);
}

TEST_F(SectionRegistry, SeventeenthGuidGrowsAllTablesKeepingEntries) {
  StartSectionExtraction();
  for (UINT32 N = 1; N <= 16; ++N) {
    EFI_GUID G = Numbered(N);
    RegisterSectionHandlers(&G, OtherInfo, OtherDecode);
  }
  const auto &R = SectionHandlerRegistry;
  EXPECT_EQ(R.HandlerCount, 17u);
  EXPECT_EQ(R.HandlerCapacity, 32u);
  EXPECT_TRUE(GuidEquals(R.HandlerGuids[0], TianoSectionGuid));
  EXPECT_EQ(R.InfoHandlers[0], &TianoSectionInfo);
  for (UINT32 N = 1; N <= 16; ++N) {
    EXPECT_EQ(R.HandlerGuids[N].Data1, N);
    EXPECT_EQ(R.DecodeHandlers[N], &OtherDecode);
  }
  for (UINT32 I = 17; I < 32; ++I) {
    EXPECT_EQ(R.InfoHandlers[I], nullptr);
    EXPECT_EQ(R.HandlerGuids[I].Data1, 0u);
  }
  EXPECT_EQ(State.ConfigurationTable.size(), 17u);
  // Three tables of 32 entries and 17 GUID copies; the 16-entry tables were freed.
  EXPECT_EQ(State.Blocks.size(), 3u + 17u);
}

TEST_F(SectionRegistry, GrowthFailuresAtStartUp) {
  struct Case {
    const char *Name;
    std::vector<int> FailCalls;
    UINT32 Count;
    size_t Blocks;
  } Cases[] = {
      {"FirstGrowthFailsSecondSucceeds", {2}, 1, 4},  // 256 ok, 128 fails (256 freed), then again
      {"BothGrowthsFail", {1, 2}, 0, 0},
      {"BothGrowthsFailLate", {3, 6}, 0, 0},          // the third block fails each time
      {"GuidCopyFails", {4}, 1, 3},
  };
  for (const Case &C : Cases) {
    SetUp();
    State.FailCalls = C.FailCalls;
    StartSectionExtraction();
    EXPECT_EQ(SectionHandlerRegistry.HandlerCount, C.Count) << C.Name;
    EXPECT_EQ(SectionHandlerRegistry.HandlerCapacity, C.Count == 0 ? 0u : 16u) << C.Name;
    EXPECT_EQ(State.Blocks.size(), C.Blocks) << C.Name;
    EXPECT_EQ(State.ConfigurationTable.size(), C.Blocks == 4 ? 1u : 0u) << C.Name;
    if (C.Count == 0) {
      EXPECT_EQ(SectionHandlerRegistry.HandlerGuids, nullptr) << C.Name;
      EXPECT_EQ(SectionHandlerRegistry.DecodeHandlers, nullptr) << C.Name;
      EXPECT_EQ(SectionHandlerRegistry.InfoHandlers, nullptr) << C.Name;
    }
    TearDown();
    State = {};
  }
}

// A growth that fails on a registry holding entries keeps every entry and every block it still
// references (the failing table's old block is neither lost nor freed).
TEST_F(SectionRegistry, GrowthFailureOnFullRegistryKeepsEntriesAndLeaksNothing) {
  StartSectionExtraction();
  for (UINT32 N = 1; N < 16; ++N) {
    EFI_GUID G = Numbered(N);
    RegisterSectionHandlers(&G, OtherInfo, OtherDecode);
  }
  ASSERT_EQ(SectionHandlerRegistry.HandlerCount, 16u);
  State.FailCalls = {State.Calls + 2};  // the decode-handler table's new block
  EFI_GUID Extra = Numbered(99);
  RegisterSectionHandlers(&Extra, OtherInfo, OtherDecode);
  const auto &R = SectionHandlerRegistry;
  EXPECT_EQ(R.HandlerCount, 16u);
  EXPECT_EQ(R.HandlerCapacity, 16u);
  EXPECT_TRUE(GuidEquals(R.HandlerGuids[0], TianoSectionGuid));
  EXPECT_EQ(R.HandlerGuids[15].Data1, 15u);
  EXPECT_EQ(R.DecodeHandlers[15], &OtherDecode);
  std::vector<void *> Referenced = {R.HandlerGuids, R.DecodeHandlers, R.InfoHandlers};
  for (void *Block : Referenced) {
    EXPECT_EQ(State.Blocks.count(Block), 1u);
  }
  EXPECT_EQ(State.Blocks.size(), 3u + 16u);  // three tables and the 16 GUID copies
  // A later growth succeeds and keeps the entries.
  State.FailCalls = {};
  RegisterSectionHandlers(&Extra, OtherInfo, OtherDecode);
  EXPECT_EQ(R.HandlerCount, 17u);
  EXPECT_EQ(R.HandlerCapacity, 32u);
  EXPECT_EQ(R.HandlerGuids[15].Data1, 15u);
  EXPECT_EQ(R.HandlerGuids[16].Data1, 99u);
  EXPECT_EQ(R.InfoHandlers[16], &OtherInfo);
  EXPECT_EQ(R.InfoHandlers[17], nullptr);
}

}  // namespace
