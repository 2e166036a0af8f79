// The dispatcher against lists of its own: this test defines every hook list in place of the
// build's (core/hook_lists.cpp is then not linked), with hooks that record what they were given,
// so a loop that ends early, skips a hook, reorders the list or loses an argument is seen. The
// build's own lists are checked by hook_dispatcher_test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/core/hooks.h"
#include "sim/simulator.h"
#include "tests/support/boot_helpers.h"

namespace {

struct HookCall {
  std::string Hook;
  UINT64 Argument;  // an interface hook's argument; for the others, 0
  bool operator==(const HookCall &) const = default;
};
std::ostream &operator<<(std::ostream &Out, const HookCall &C) { return Out << C.Hook << "(" << C.Argument << ")"; }

std::vector<HookCall> Calls;
std::vector<EFI_EVENT> EventsSeen;
EFI_HANDLE ImageSeen = nullptr;
EFI_SYSTEM_TABLE *TableSeen = nullptr;

EFI_STATUS FailingEntryHook(EFI_HANDLE Image, EFI_SYSTEM_TABLE *Table) {
  Calls.push_back({"entry 1", 0});
  ImageSeen = Image;
  TableSeen = Table;
  return EFI_DEVICE_ERROR;  // a failure does not stop the list
}
EFI_STATUS SecondEntryHook(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  Calls.push_back({"entry 2", 0});
  return EFI_SUCCESS;
}

template <const char *Name>
VOID EventHookNamed(EFI_EVENT Event, VOID *) {
  Calls.push_back({Name, 0});
  EventsSeen.push_back(Event);
}
template <const char *Name>
VOID InterfaceHookNamed(UINT64 Argument) {
  Calls.push_back({Name, Argument});
}

constexpr char A1[] = "milestone-a 1", A2[] = "milestone-a 2", B1[] = "milestone-b 1", C1[] = "milestone-c 1",
               C2[] = "milestone-c 2", C3[] = "milestone-c 3", R1[] = "ready-to-boot 1", R2[] = "ready-to-boot 2",
               L1[] = "legacy-boot 1", L2[] = "legacy-boot 2", I1[] = "interface 1", I2[] = "interface 2",
               I3[] = "interface 3";

}  // namespace

// The lists the dispatcher runs in this test, in place of the build's.
constexpr EntryHook EntryHooks[] = {FailingEntryHook, SecondEntryHook, nullptr};
constexpr EventHook LegacyBootHooks[] = {EventHookNamed<L1>, EventHookNamed<L2>, nullptr};
constexpr EventHook ReadyToBootHooks[] = {EventHookNamed<R1>, EventHookNamed<R2>, nullptr};
constexpr EventHook MilestoneAHooks[] = {EventHookNamed<A1>, EventHookNamed<A2>, nullptr};
constexpr EventHook MilestoneBHooks[] = {EventHookNamed<B1>, nullptr};
constexpr EventHook MilestoneCHooks[] = {EventHookNamed<C1>, EventHookNamed<C2>, EventHookNamed<C3>, nullptr};
constexpr InterfaceHook InterfaceHooks[] = {InterfaceHookNamed<I1>, InterfaceHookNamed<I2>, InterfaceHookNamed<I3>,
                                            nullptr};

namespace sim {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::SizeIs;

class HookLists : public ::testing::Test {
 protected:
  void SetUp() override {
    Calls.clear();
    EventsSeen.clear();
    ImageSeen = nullptr;
    TableSeen = nullptr;
  }
};

TEST_F(HookLists, TheEntryListRunsWholeWithTheImageAndTableThoughAHookFails) {
  Simulator S(EntryOnlyBoard());
  S.Boot();
  EXPECT_THAT(Calls, ElementsAre(HookCall{"entry 1", 0}, HookCall{"entry 2", 0}));
  EXPECT_EQ(TableSeen, S.Fw().SystemTable());
  EXPECT_NE(ImageSeen, nullptr);
  EXPECT_EQ(S.EntryStatus(), EFI_SUCCESS);  // the hooks' results are not the entry's
}

TEST_F(HookLists, EachEventListRunsEveryHookInOrderWithItsEvent) {
  struct Case {
    const char *Step;
    std::vector<HookCall> Want;
  };
  const Case Cases[] = {
      {"milestone-a", {{A1, 0}, {A2, 0}}},
      {"milestone-b", {{B1, 0}}},
      {"milestone-c", {{C1, 0}, {C2, 0}, {C3, 0}}},
      {"ready-to-boot", {{R1, 0}, {R2, 0}}},
      {"legacy-boot", {{L1, 0}, {L2, 0}}},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Step);
    SetUp();
    Simulator S(BoardWithScript({"entry", C.Step}));
    S.Boot();
    Calls.erase(Calls.begin(), Calls.begin() + 2);  // the entry hooks
    EXPECT_THAT(Calls, ElementsAreArray(C.Want));
    // One notification ran the list: every hook saw its event.
    ASSERT_THAT(EventsSeen, SizeIs(C.Want.size()));
    EXPECT_NE(EventsSeen[0], nullptr);
    EXPECT_THAT(EventsSeen, Each(EventsSeen[0]));
  }
}

TEST_F(HookLists, RunHooksRunsEveryInterfaceHookInOrderWithTheCallersArgument) {
  for (UINT64 Argument : {UINT64{0}, UINT64{1}, UINT64{0x8000000000000000ull}, UINT64{0xFFFFFFFFFFFFFFFFull}}) {
    SCOPED_TRACE(Argument);
    SetUp();
    Simulator S(EntryOnlyBoard());
    S.Boot();
    Calls.clear();
    S.RunStep({"run-hooks", 1, TPL_APPLICATION, Argument});
    EXPECT_THAT(Calls, ElementsAre(HookCall{I1, Argument}, HookCall{I2, Argument}, HookCall{I3, Argument}));
  }
}

}  // namespace
}  // namespace sim
