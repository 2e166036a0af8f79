// Entry and dispatch: the entry point's result, the events and notifications armed, the hook
// interface, the milestone runs, and the failed publication that closes every event.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driver/core/hooks.h"
#include "driver/platform/boot_event_groups.h"
#include "driver/platform/pci_access.h"
#include "driver/platform/pci_express_base.h"
#include "sim/report.h"
#include "sim/simulator.h"
#include "tests/support/boot_helpers.h"

namespace sim {
namespace {

using ::testing::ElementsAre;
using ::testing::SizeIs;

std::vector<std::string> NotificationsRun(Simulator &S) {
  std::vector<std::string> Out;
  for (const auto &R : S.Log().All()) {
    if (R.What == TraceRecord::Kind::Notify) {
      Out.push_back(FunctionName(reinterpret_cast<const void *>(R.Args[2])));
    }
  }
  return Out;
}

TEST(HookDispatcher, ArmsBothGroupsAndThreeMilestoneWatchesAndPublishesTheInterface) {
  Simulator S(EntryOnlyBoard());
  S.Boot();
  EXPECT_EQ(S.EntryStatus(), EFI_SUCCESS);
  auto Groups = S.Log().Calls("CreateEventEx");
  ASSERT_THAT(Groups, SizeIs(2));
  for (const auto &C : Groups) {
    EXPECT_EQ(C.Args[0], EVT_NOTIFY_SIGNAL);
    EXPECT_EQ(C.Args[1], TPL_CALLBACK);
  }
  EXPECT_TRUE(GuidEquals(Groups[0].Guid, EfiEventLegacyBootGuid));
  EXPECT_TRUE(GuidEquals(Groups[1].Guid, EfiEventGroupReadyToBootGuid));
  // The entry hooks' three watches come first, then the three milestones'.
  auto Watches = S.Log().Calls("RegisterProtocolNotify");
  ASSERT_THAT(Watches, SizeIs(6));
  EXPECT_TRUE(GuidEquals(Watches[3].Guid, MilestoneAProtocolGuid));
  EXPECT_TRUE(GuidEquals(Watches[4].Guid, MilestoneBProtocolGuid));
  EXPECT_TRUE(GuidEquals(Watches[5].Guid, MilestoneCProtocolGuid));

  // A consumer locates the interface and sees the handle that holds it, then RunHooks.
  VOID *Interface = nullptr;
  ASSERT_EQ(S.Fw().LocateProtocol(&HookInterfaceGuid, nullptr, &Interface), EFI_SUCCESS);
  auto *Hooks = static_cast<HookInterfaceRecord *>(Interface);
  EXPECT_EQ(Interface, &HookInterface);
  EXPECT_EQ(Hooks->Handle, S.Fw().HandlesWith(HookInterfaceGuid).at(0));
  EXPECT_EQ(Hooks->RunHooks, RunInterfaceHooks);
}

TEST(HookDispatcher, RunHooksReturnsWithoutEffectInThisBuild) {
  Simulator S(BoardWithScript({"entry", "run-hooks"}));
  S.Boot();
  size_t Before = S.Log().All().size();
  S.RunStep({"run-hooks", 1, TPL_APPLICATION, 0xFFFFFFFFFFFFFFFFull});
  // Only the step marker itself: no call, no access.
  EXPECT_EQ(S.Log().All().size(), Before + 1);
  EXPECT_THAT(S.Fw().Violations, SizeIs(0));
}

TEST(HookDispatcher, EachMilestoneInstallationRunsItsListOnce) {
  Simulator S(BoardWithScript({"entry", "milestone-a", "milestone-a", "milestone-c"}));
  S.Boot();
  EXPECT_THAT(NotificationsRun(S), ElementsAre("RunMilestoneAHooks", "RunMilestoneAHooks", "RunMilestoneCHooks"));
}

TEST(HookDispatcher, MilestoneInstalledBeforeEntryRunsNothingUntilTheNextInstallation) {
  Simulator S(BoardWithScript({"milestone-a", "entry"}));
  S.Boot();
  EXPECT_THAT(NotificationsRun(S), SizeIs(0));
  S.RunStep({"milestone-a"});
  EXPECT_THAT(NotificationsRun(S), ElementsAre("RunMilestoneAHooks"));
}

TEST(HookDispatcher, FailedLegacyBootEventLeavesTheRestArmed) {
  BoardDescription B = BoardWithScript({"entry", "ready-to-boot", "legacy-boot", "milestone-b"});
  B.Faults.push_back({"CreateEventEx", 1, EFI_OUT_OF_RESOURCES});
  Simulator S(B);
  S.Boot();
  EXPECT_EQ(S.EntryStatus(), EFI_SUCCESS);
  EXPECT_THAT(S.Log().Calls("RegisterProtocolNotify"), SizeIs(6));
  EXPECT_THAT(NotificationsRun(S), ElementsAre("RunReadyToBootHooks", "RunMilestoneBHooks"));
}

TEST(HookDispatcher, FailedWatchEventSkipsOnlyItsRegistration) {
  BoardDescription B = BoardWithScript({"entry", "milestone-a", "milestone-b"});
  B.Faults.push_back({"CreateEvent", 4, EFI_OUT_OF_RESOURCES});  // after the entry hooks' three
  Simulator S(B);
  S.Boot();
  EXPECT_THAT(S.Log().Calls("RegisterProtocolNotify"), SizeIs(5));
  EXPECT_THAT(NotificationsRun(S), ElementsAre("RunMilestoneBHooks"));
}

TEST(HookDispatcher, EntryStatusIsThePublicationStatus) {
  for (EFI_STATUS Injected : {EFI_OUT_OF_RESOURCES, EFI_INVALID_PARAMETER}) {
    BoardDescription B = EntryOnlyBoard();
    B.Faults.push_back({"InstallMultipleProtocolInterfaces", 1, Injected});
    Simulator S(B);
    S.Boot();
    EXPECT_EQ(S.EntryStatus(), Injected);
  }
}

TEST(HookDispatcher, FailedPublicationClosesEveryEventAndNoSignalReachesTheUnloadedDriver) {
  BoardDescription B = ReferenceBoard();
  B.Faults.push_back({"InstallMultipleProtocolInterfaces", 1, EFI_OUT_OF_RESOURCES});
  Simulator S(B);
  S.Boot();  // the standard script: every milestone and both groups follow the failed entry
  EXPECT_TRUE(S.Fw().DriverIsUnloaded());
  unsigned DriverEvents = 0;
  for (const auto &E : S.Fw().Events()) {
    if (E->Owner == ImageOwner::Driver) {
      ++DriverEvents;
      EXPECT_TRUE(E->Closed) << "event " << E->Id;
      EXPECT_EQ(E->Runs, 0u);
    }
  }
  EXPECT_EQ(DriverEvents, 8u);
  EXPECT_THAT(S.Fw().Violations, SizeIs(0));
  // The buffer and its variable stay as the entry hooks left them.
  EXPECT_THAT(NvsPages(S), SizeIs(1));
  EXPECT_THAT(S.Log().Calls("SetVariable"), SizeIs(1));
}

TEST(HookDispatcher, WithoutTheMendAFailedEntryWouldLeaveEventsThatCallIntoFreedCode) {
  // The simulator's own check: an unloaded driver's open event is caught when it would run.
  BoardDescription B = BoardWithScript({"entry"});
  Simulator S(B);
  S.Boot();
  S.Fw().UnloadDriver();
  S.RunStep({"legacy-boot"});
  ASSERT_THAT(S.Fw().Violations, SizeIs(1));
  EXPECT_EQ(S.Fw().Violations[0].Kind, "unloaded-call");
}

TEST(PciExpressBase, ReadOnceAtEntryFromToken2) {
  Simulator S(EntryOnlyBoard());
  S.Boot();
  EXPECT_EQ(PciExpressBase, 0xB0000000u);
  auto Calls = S.Log().Calls("Pcd.Get64");
  ASSERT_THAT(Calls, SizeIs(1));
  EXPECT_EQ(Calls[0].Args[0], 2u);
  (void)EcamRead8(0, 0, 0, 0);
  EXPECT_THAT(S.Log().Calls("Pcd.Get64"), SizeIs(1));
}

TEST(PciExpressBase, ATokenOfZeroIsAskedAgainForEveryAccessAndReadsAllOnes) {
  BoardDescription B = EntryOnlyBoard();
  B.PciExpressBase = 0;
  Simulator S(B);
  S.Boot();
  EXPECT_EQ(S.EntryStatus(), EFI_SUCCESS);
  EXPECT_EQ(PciExpressBase, 0u);
  size_t Before = S.Log().Accesses().size();
  EXPECT_EQ(EcamRead16(0, 0x1C, 1, 0), 0xFFFF);
  uint8_t Buffer[7] = {};
  EXPECT_EQ(EcamReadBuffer(EcamOffset(0, 0x1C, 1, 1), 7, Buffer), 7u);
  for (uint8_t Byte : Buffer) {
    EXPECT_EQ(Byte, 0xFF);
  }
  EXPECT_EQ(S.Log().Accesses().size(), Before) << "no memory may be touched";
  // Entry, the word read, and the three accesses the buffer copy would have made.
  EXPECT_THAT(S.Log().Calls("Pcd.Get64"), SizeIs(5));
}

TEST(PciExpressBase, WithoutAConfigurationDatabaseNothingCallsThroughANullInterface) {
  BoardDescription B = EntryOnlyBoard();
  B.PcdPresent = false;
  Simulator S(B);
  S.Boot();
  EXPECT_EQ(S.EntryStatus(), EFI_SUCCESS);
  EXPECT_EQ(GetPlatformConfigDb(), nullptr);
  EXPECT_EQ(EcamRead8(0, 0, 0, 0), 0xFF);
  EXPECT_THAT(S.Log().Accesses(), SizeIs(0));
}

}  // namespace
}  // namespace sim
