// The shared NVS buffer: the allocation's arguments, the clearing, the published address, and the
// failure paths, observed through the simulated firmware.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "driver/acpi/shared_nvs_buffer.h"
#include "sim/simulator.h"
#include "tests/support/boot_helpers.h"

namespace sim {
namespace {

using ::testing::ElementsAre;
using ::testing::SizeIs;

// Each test boots a simulated board and then compares the service call log, the driver's global
// SharedNvsAddress, and the simulated memory or variable store. The address ties them together:
// allocation, clearing and publication must agree on it, and 0 stands for no buffer. The failure
// tests add a fault rule (service, 1-based call number, returned status) to the board before the
// Simulator is built from it.
TEST(SharedNvsBuffer, AllocatesOneNvsPageBelow4GiBWithMaxAddressOnEntry) {
  Simulator S(EntryOnlyBoard());
  S.Boot();
  auto Calls = S.Log().Calls("AllocatePages");
  ASSERT_THAT(Calls, SizeIs(1));
  // Type, MemoryType, Pages, &Memory, *Memory on entry
  EXPECT_EQ(Calls[0].Args[0], AllocateMaxAddress);
  EXPECT_EQ(Calls[0].Args[1], EfiACPIMemoryNVS);
  EXPECT_EQ(Calls[0].Args[2], 1u);
  // With AllocateMaxAddress the address passed in is the highest one allowed, so this ceiling
  // keeps the whole page under 4 GiB.
  EXPECT_EQ(Calls[0].Args[4], 0xFFFFFFFFu);
  ASSERT_THAT(NvsPages(S), SizeIs(1));
  const auto Page = NvsPages(S)[0];
  EXPECT_EQ(Page.Type, EfiACPIMemoryNVS);
  EXPECT_LT(Page.Base + EFI_PAGE_SIZE - 1, 0x100000000ull);
  EXPECT_EQ(Page.Base % EFI_PAGE_SIZE, 0u);
  EXPECT_EQ(SharedNvsAddress, Page.Base);
}

TEST(SharedNvsBuffer, ClearsOnlyTheFirst14Bytes) {
  Simulator S(EntryOnlyBoard());
  S.Boot();
  auto SetMem = S.Log().Calls("SetMem");
  ASSERT_THAT(SetMem, SizeIs(1));
  EXPECT_EQ(SetMem[0].Args[1], 14u);
  EXPECT_EQ(SetMem[0].Args[2], 0u);
  const uint8_t *Page = S.Memory().Ram(SharedNvsAddress);
  for (int I = 0; I < 14; ++I) {
    EXPECT_EQ(Page[I], 0) << "byte " << I;
  }
  // The rest of the page keeps what the allocation left there.
  for (int I = 14; I < 4096; ++I) {
    // Relies on the simulator handing out pages filled with nonzero bytes; a clear of 15 bytes
    // would already fail at byte 14.
    ASSERT_NE(Page[I], 0) << "byte " << I;
  }
}

TEST(SharedNvsBuffer, PublishesAddressInVariable) {
  Simulator S(EntryOnlyBoard());
  S.Boot();
  auto Var = FindVariable(S, u"GNVS_PTR", SharedNvsVariableGuid);
  ASSERT_TRUE(Var.has_value());
  // 6 is boot service access (2) plus runtime access (4); without the non-volatile bit (1) the
  // variable does not survive a reset.
  EXPECT_EQ(Var->Attributes, 6u);
  ASSERT_THAT(Var->Data, SizeIs(8));
  uint64_t Published = 0;
  std::memcpy(&Published, Var->Data.data(), 8);
  EXPECT_EQ(Published, SharedNvsAddress);
  EXPECT_EQ(Published >> 32, 0u);
}

TEST(SharedNvsBuffer, FailedAllocationClearsNothingAndPublishesNothing) {
  BoardDescription B = EntryOnlyBoard();
  B.Faults.push_back({"AllocatePages", 1, EFI_OUT_OF_RESOURCES});
  Simulator S(B);
  S.Boot();
  EXPECT_EQ(SharedNvsAddress, 0u);
  EXPECT_THAT(S.Log().Calls("SetMem"), SizeIs(0));
  EXPECT_FALSE(FindVariable(S, u"GNVS_PTR", SharedNvsVariableGuid).has_value());
  // A missing buffer is not an entry failure: the driver stays loaded.
  EXPECT_EQ(S.EntryStatus(), EFI_SUCCESS);
}

TEST(SharedNvsBuffer, FailedVariableWriteKeepsTheBuffer) {
  BoardDescription B = EntryOnlyBoard();
  B.Faults.push_back({"SetVariable", 1, EFI_OUT_OF_RESOURCES});
  Simulator S(B);
  S.Boot();
  ASSERT_THAT(NvsPages(S), SizeIs(1));
  EXPECT_EQ(SharedNvsAddress, NvsPages(S)[0].Base);
}

}  // namespace
}  // namespace sim
