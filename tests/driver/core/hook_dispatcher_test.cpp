// Entry and dispatch: the entry point's result, the events and notifications armed, the hook
// interface, the milestone runs, and the failed publication that closes every event.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "driver/core/hooks.h"
#include "driver/platform/boot_event_groups.h"
#include "driver/platform/pci_access.h"
#include "driver/platform/pci_express_base.h"
#include "driver/platform/shared_nvs_variable.h"
#include "sim/efi_names.h"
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

// The protocols watched, in the order their registrations were made.
std::vector<std::string> Watched(Simulator &S) {
  std::vector<std::string> Out;
  for (const auto &C : S.Log().Calls("RegisterProtocolNotify")) {
    Out.push_back(GuidName(C.Guid));
  }
  return Out;
}

std::vector<std::string> Without(std::vector<std::string> Names, const std::string &Name) {
  std::erase(Names, Name);
  return Names;
}

// Driver events the entry created: every successful CreateEvent and CreateEventEx.
unsigned EventsCreated(Simulator &S) {
  unsigned N = 0;
  for (const char *Service : {"CreateEvent", "CreateEventEx"}) {
    for (const auto &C : S.Log().Calls(Service)) N += C.Status == EFI_SUCCESS;
  }
  return N;
}

// What the entry of a boot without faults did. The tests find the calls to fail in it, so they
// hold however many events and watches the entry hooks add before the dispatcher's own.
struct CleanEntry {
  std::vector<TraceRecord> Log;
  std::vector<std::string> Watches;
  unsigned Events;

  static CleanEntry Run() {
    Simulator S(EntryOnlyBoard());
    S.Boot();
    return {S.Log().All(), Watched(S), EventsCreated(S)};
  }

  // Which CreateEventEx call (1-based, as fault rules count) creates the event of Group.
  unsigned GroupEventCall(const EFI_GUID &Group) const {
    unsigned Created = 0;
    for (const auto &R : Log) {
      if (R.What != TraceRecord::Kind::Call || R.Name != "CreateEventEx") continue;
      ++Created;
      if (GuidEquals(R.Guid, Group)) return Created;
    }
    ADD_FAILURE() << "no event is created for " << GuidName(Group);
    return 0;
  }

  // Which InstallMultipleProtocolInterfaces call publishes the hook interface.
  unsigned PublicationCall() const {
    unsigned Made = 0;
    for (const auto &R : Log) {
      if (R.What != TraceRecord::Kind::Call || R.Name != "InstallMultipleProtocolInterfaces") continue;
      ++Made;
      if (R.Detail.find(GuidName(HookInterfaceGuid)) != std::string::npos) return Made;
    }
    ADD_FAILURE() << "the hook interface is not published";
    return 0;
  }

  // Which CreateEvent call creates the event that is then registered for Protocol.
  unsigned WatchEventCall(const EFI_GUID &Protocol) const {
    unsigned Created = 0;
    for (const auto &R : Log) {
      if (R.What != TraceRecord::Kind::Call) continue;
      if (R.Name == "CreateEvent") ++Created;
      if (R.Name == "RegisterProtocolNotify" && GuidEquals(R.Guid, Protocol)) return Created;
    }
    ADD_FAILURE() << "no watch is registered for " << GuidName(Protocol);
    return 0;
  }
};

TEST(HookDispatcher, ArmsBothGroupsAndThreeMilestoneWatchesAndPublishesTheInterface) {
  Simulator S(EntryOnlyBoard());
  S.Boot();
  EXPECT_EQ(S.EntryStatus(), EFI_SUCCESS);
  for (const EFI_GUID &Group : {EfiEventLegacyBootGuid, EfiEventGroupReadyToBootGuid}) {
    unsigned Found = 0;
    for (const auto &C : S.Log().Calls("CreateEventEx")) {
      if (!GuidEquals(C.Guid, Group)) continue;
      ++Found;
      EXPECT_EQ(C.Args[0], EVT_NOTIFY_SIGNAL);
      EXPECT_EQ(C.Args[1], TPL_CALLBACK);
    }
    EXPECT_EQ(Found, 1u) << GuidName(Group);
  }
  // The milestones are watched once each, in order, after every watch the entry hooks arm.
  std::vector<std::string> Watches = Watched(S);
  ASSERT_GE(Watches.size(), 3u);
  EXPECT_THAT(std::vector<std::string>(Watches.end() - 3, Watches.end()),
              ElementsAre(GuidName(MilestoneAProtocolGuid), GuidName(MilestoneBProtocolGuid),
                          GuidName(MilestoneCProtocolGuid)));
  for (const EFI_GUID &Milestone : {MilestoneAProtocolGuid, MilestoneBProtocolGuid, MilestoneCProtocolGuid}) {
    EXPECT_EQ(std::count(Watches.begin(), Watches.end(), GuidName(Milestone)), 1) << GuidName(Milestone);
  }

  // A consumer locates the interface and sees the handle that holds it, then RunHooks.
  VOID *Interface = nullptr;
  ASSERT_EQ(S.Fw().LocateProtocol(&HookInterfaceGuid, nullptr, &Interface), EFI_SUCCESS);
  auto *Hooks = static_cast<HookInterfaceRecord *>(Interface);
  EXPECT_EQ(Interface, &HookInterface);
  EXPECT_EQ(Hooks->Handle, S.Fw().HandlesWith(HookInterfaceGuid).at(0));
  EXPECT_EQ(Hooks->RunHooks, RunInterfaceHooks);
}

// This build's interface list is empty, so RunHooks has no effect; that the dispatcher runs every
// hook of a list, in order, with the caller's argument is hook_lists_test's, over lists of its own.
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
  const CleanEntry Clean = CleanEntry::Run();
  B.Faults.push_back({"CreateEventEx", Clean.GroupEventCall(EfiEventLegacyBootGuid), EFI_OUT_OF_RESOURCES});
  Simulator S(B);
  S.Boot();
  EXPECT_EQ(S.EntryStatus(), EFI_SUCCESS);
  EXPECT_EQ(Watched(S), Clean.Watches);
  EXPECT_THAT(NotificationsRun(S), ElementsAre("RunReadyToBootHooks", "RunMilestoneBHooks"));
}

TEST(HookDispatcher, FailedWatchEventSkipsOnlyItsRegistration) {
  BoardDescription B = BoardWithScript({"entry", "milestone-a", "milestone-b"});
  const CleanEntry Clean = CleanEntry::Run();
  B.Faults.push_back({"CreateEvent", Clean.WatchEventCall(MilestoneAProtocolGuid), EFI_OUT_OF_RESOURCES});
  Simulator S(B);
  S.Boot();
  EXPECT_EQ(Watched(S), Without(Clean.Watches, GuidName(MilestoneAProtocolGuid)));
  EXPECT_THAT(NotificationsRun(S), ElementsAre("RunMilestoneBHooks"));
}

TEST(HookDispatcher, EntryStatusIsThePublicationStatus) {
  const CleanEntry Clean = CleanEntry::Run();
  for (EFI_STATUS Injected : {EFI_OUT_OF_RESOURCES, EFI_INVALID_PARAMETER}) {
    BoardDescription B = EntryOnlyBoard();
    B.Faults.push_back({"InstallMultipleProtocolInterfaces", Clean.PublicationCall(), Injected});
    Simulator S(B);
    S.Boot();
    EXPECT_EQ(S.EntryStatus(), Injected);
  }
}

TEST(HookDispatcher, FailedPublicationClosesEveryEventAndNoSignalReachesTheUnloadedDriver) {
  const CleanEntry Clean = CleanEntry::Run();
  BoardDescription B = ReferenceBoard();
  B.Faults.push_back({"InstallMultipleProtocolInterfaces", Clean.PublicationCall(), EFI_OUT_OF_RESOURCES});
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
  EXPECT_EQ(DriverEvents, EventsCreated(S)) << "every event the entry created";
  EXPECT_EQ(DriverEvents, Clean.Events) << "the failed publication comes after them all";
  EXPECT_THAT(S.Fw().Violations, SizeIs(0));
  // The buffer and its variable stay as the entry hooks left them.
  EXPECT_THAT(NvsPages(S), SizeIs(1));
  EXPECT_TRUE(FindVariable(S, u"GNVS_PTR", SharedNvsVariableGuid).has_value());
  for (const auto &C : S.Log().Calls("SetVariable")) EXPECT_EQ(C.Context, "DriverEntry") << "no hook ran after it";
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
