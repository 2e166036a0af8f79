// The storage-controller rendezvous: which readiness installation completes it, what it connects
// and that it signals StorageReadyGroupGuid once; the platform query's variants; the peer query at
// every notification; and installations delivered together in one notification run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driver/devices/storage_rendezvous.h"
#include "sim/components/pci_io_provider.h"
#include "sim/components/storage_readiness.h"
#include "tests/driver/devices/device_boards.h"

namespace sim {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each test boots a board with up to two SATA functions, lets script steps install readiness
// interfaces for chosen handles, and works out from the log what the rendezvous did.
// RendezvousOutcome tells when it completed, Connected what it connected, and MemberRuns whether
// the storage group was signalled. The USB controller has two parts: it is the foreign handle that
// must not count as a storage controller, and the handle the platform query names, so a connect to
// it shows that the query's answer was used.
constexpr PciLocation Sata2{0, 0x1F, 2}, Sata5{0, 0x1F, 5}, Usb{0, 0x1A, 0};

// Rendezvous notifications run, and the 1-based one that completed it (0: never).
struct Outcome {
  unsigned Runs = 0;
  unsigned CompletedAt = 0;
};

// Walks the log in order and takes closing the rendezvous event as the mark of completion. It
// compares with the driver's global RendezvousEvent as it stands after the boot, so the driver
// must keep that value after closing. A later close of the same event would overwrite CompletedAt
// with a higher run number, which lets tests detect a second completion.
Outcome RendezvousOutcome(Simulator &S) {
  Outcome O;
  for (const auto &R : S.Log().All()) {
    if (R.What == TraceRecord::Kind::Notify && R.Args[2] == reinterpret_cast<uint64_t>(OnStorageControllerReady)) {
      ++O.Runs;
    } else if (R.What == TraceRecord::Kind::Call && R.Name == "CloseEvent" &&
               R.Args[0] == reinterpret_cast<uint64_t>(RendezvousEvent)) {
      O.CompletedAt = O.Runs;
    }
  }
  return O;
}

std::vector<PciLocation> Connected(Simulator &S) {
  std::vector<PciLocation> Out;
  for (const auto &C : S.Log().Calls("ConnectController")) {
    EXPECT_EQ(C.Args[1], 0u);  // no driver images
    EXPECT_EQ(C.Args[2], 0u);  // no remaining device path
    // TRUE asks for a recursive connect, which also reaches the child handles that the
    // controller's drivers create.
    EXPECT_EQ(C.Args[3], TRUE);
    Out.push_back(S.Component<PciIoProvider>()->LocationOf(reinterpret_cast<EFI_HANDLE>(C.Args[0])).value());
  }
  return Out;
}

// Adds up the runs of all simulated group members. An expected total of 1 therefore holds only for
// a board with a single member; a test with several has to look at each one.
unsigned MemberRuns(Simulator &S) {
  unsigned N = 0;
  for (UINTN I = 0; I < S.Models().Group.Count(); ++I) N += S.Models().Group.Member(I).Runs;
  return N;
}

// The reference devices plus a USB controller at 0:1A.0, with the storage functions a case keeps;
// the platform query names the USB controller, which is always there.
BoardDescription RendezvousBoard(bool With2, bool With5, std::vector<ReadinessTarget> Targets) {
  std::vector<PciFunctionDescription> Pci = {PciDevice(Usb, 0x0C0320)};
  if (With2) Pci.push_back(PciDevice(Sata2, 0x010601));
  if (With5) Pci.push_back(PciDevice(Sata5, 0x010601));
  BoardDescription B = DeviceBoard(Pci, {"entry", "controllers-ready"});
  B.Devices.ControllersReady.Count = 0;
  for (const ReadinessTarget &T : Targets) B.Devices.ControllersReady.Targets[B.Devices.ControllersReady.Count++] = T;
  B.Devices.LegacyLink.Handle = {Usb.Bus, Usb.Device, Usb.Function};
  return B;
}

ReadinessTarget On(PciLocation L) { return {true, {L.Bus, L.Device, L.Function}}; }
const ReadinessTarget NoPciIo{false, {}};

TEST(StorageRendezvous, CompletesWhenEveryPresentControllerHasAnnouncedReadiness) {
  struct Case {
    const char *What;
    bool With2, With5;
    std::vector<ReadinessTarget> Targets;
    unsigned CompletedAt;
  };
  // CompletedAt is the position in Targets of the installation that completes the rendezvous. With
  // both functions present two are expected, so a USB handle followed by 1F.2 leaves 1 of 2 and
  // the rendezvous stays open. With 1F.2 alone one is expected, and the USB handle before it moves
  // completion to the second run.
  const Case Cases[] = {
      {"neither present: any readable PCI handle", false, false, {On(Usb)}, 1},
      {"only 1F.2: another handle first does not count", true, false, {On(Usb), On(Sata2)}, 2},
      {"both: 1F.2 then 1F.5", true, true, {On(Sata2), On(Sata5)}, 2},
      {"both: 1F.5 then 1F.2", true, true, {On(Sata5), On(Sata2)}, 2},
      {"both: a foreign handle counts nothing", true, true, {On(Usb), On(Sata2)}, 0},
      {"a handle without PCI I/O completes at once", true, true, {NoPciIo}, 1},
  };
  for (const Case &C : Cases) {
    Simulator S(RendezvousBoard(C.With2, C.With5, C.Targets));
    S.Boot();
    Outcome O = RendezvousOutcome(S);
    // One run for each installation. This works because no case installs anything after the
    // completing target, when the closed event would no longer be notified.
    EXPECT_EQ(O.Runs, C.Targets.size()) << C.What;
    EXPECT_EQ(O.CompletedAt, C.CompletedAt) << C.What;
    EXPECT_EQ(Connected(S), C.CompletedAt ? std::vector<PciLocation>{Usb} : std::vector<PciLocation>{}) << C.What;
    EXPECT_EQ(MemberRuns(S), C.CompletedAt ? 1u : 0u) << C.What;
    EXPECT_THAT(S.Fw().Violations, IsEmpty()) << C.What;
  }
}

// Both boards have two SATA functions but announce the USB handle alone, which by counting could
// never complete. Completion at the first run, without any LocateHandle call, shows that counting
// was bypassed, and that an unreadable Setup is handled like mode 0xFF.
TEST(StorageRendezvous, ModeFFOrAnUnreadableSetupCompletesAtTheFirstNotificationWithoutAHandle) {
  for (bool Missing : {false, true}) {
    BoardDescription B = RendezvousBoard(true, true, {On(Usb)});
    if (Missing) {
      B.Setup.reset();
    } else {
      (*B.Setup)[435] = 0xFF;
    }
    Simulator S(B);
    S.Boot();
    EXPECT_EQ(RendezvousOutcome(S).CompletedAt, 1u) << "setup missing " << Missing;
    EXPECT_THAT(S.Log().Calls("LocateHandle"), IsEmpty()) << "setup missing " << Missing;
    EXPECT_EQ(Connected(S), std::vector<PciLocation>{Usb});
  }
}

// Also when closing the rendezvous event failed, so that its notifications go on arriving.
TEST(StorageRendezvous, AfterCompletionFurtherInstallationsCauseNothing) {
  for (bool CloseFails : {false, true}) {
    BoardDescription B = RendezvousBoard(true, true, {On(Sata2), On(Sata5)});
    B.Script.push_back({"controllers-ready"});  // both reinstalled
    if (CloseFails) B.Faults.push_back({"CloseEvent", 1, EFI_DEVICE_ERROR});
    Simulator S(B);
    S.Boot();
    // Two targets in each of two steps, which shows that the later installations did take place.
    EXPECT_EQ(S.Models().Readiness.Installations().Count(), 4u);
    // If the close fails, runs 3 and 4 still arrive and RendezvousDone has to turn them away. A
    // second attempt to close the event there would move CompletedAt beyond 2.
    EXPECT_EQ(RendezvousOutcome(S).CompletedAt, 2u) << "close fails " << CloseFails;
    EXPECT_EQ(Connected(S).size(), 1u) << "close fails " << CloseFails;
    EXPECT_EQ(MemberRuns(S), 1u) << "close fails " << CloseFails;
    EXPECT_EQ(RendezvousDone, 1) << "close fails " << CloseFails;
  }
}

TEST(StorageRendezvous, AHandleWhoseLocationCannotBeReadCountsNothing) {
  BoardDescription B = RendezvousBoard(true, true, {On(Sata2), On(Sata5)});
  B.Devices.PciIo.Failures = {{Sata2, "GetLocation", EFI_DEVICE_ERROR}};
  Simulator S(B);
  S.Boot();
  EXPECT_EQ(RendezvousOutcome(S).CompletedAt, 0u);
  // 1F.5 is counted and 1F.2 is not, so 1 of 2 leaves the rendezvous open. This differs from a
  // handle with no PCI I/O at all, which completes it at once.
  EXPECT_EQ(ReadyControllers, 1);
  EXPECT_EQ(ExpectedControllers, 2);
}

TEST(StorageRendezvous, PeerQueryRunsFirstInEveryNotificationAndItsFailureChangesNothing) {
  BoardDescription B = RendezvousBoard(true, true, {On(Sata2), On(Sata5)});
  B.Faults.push_back({"PeerQuery", 0, EFI_DEVICE_ERROR});
  Simulator S(B);
  S.Boot();
  std::vector<std::string> FirstCallOfEachRun;
  bool Fresh = false;
  for (const auto &R : S.Log().All()) {
    // Every notification resets the flag, so calls made by other notification functions are not
    // taken for the rendezvous. LocateProtocol is passed over below because finding an interface
    // has to come before calling it.
    if (R.What == TraceRecord::Kind::Notify) Fresh = R.Args[2] == reinterpret_cast<uint64_t>(OnStorageControllerReady);
    if (Fresh && R.What == TraceRecord::Kind::Call && R.Name != "LocateProtocol") {
      FirstCallOfEachRun.push_back(R.Name);
      Fresh = false;
    }
  }
  EXPECT_THAT(FirstCallOfEachRun, ElementsAre("PeerQuery", "PeerQuery"));
  EXPECT_EQ(RendezvousOutcome(S).CompletedAt, 2u);
}

TEST(StorageRendezvous, TheQueryMustFillTheSlotForAConnectAndTheGroupIsSignalledRegardless) {
  struct Case {
    const char *What;
    void (*Change)(BoardDescription &);
    size_t Connects;
    size_t Queries;
  };
  const Case Cases[] = {
      {"names the handle", [](BoardDescription &) {}, 1, 1},
      {"leaves the slot NULL", [](BoardDescription &B) { B.Devices.LegacyLink.Query = HandleQueryMode::None; }, 0, 1},
      {"replaces the pointer", [](BoardDescription &B) { B.Devices.LegacyLink.Query = HandleQueryMode::ReplacesPointer; },
       0, 1},
      {"fails", [](BoardDescription &B) { B.Devices.LegacyLink.Query = HandleQueryMode::Fails; }, 0, 1},
      {"fault injected", [](BoardDescription &B) { B.Faults.push_back({"PlatformHandleQuery", 1, EFI_NOT_FOUND}); }, 0,
       1},
      {"no link", [](BoardDescription &B) { B.Devices.LegacyLink.Link = false; }, 0, 0},
      {"no legacy BIOS", [](BoardDescription &B) { B.Legacy.LegacyBiosPresent = false; }, 0, 0},
  };
  for (const Case &C : Cases) {
    BoardDescription B = RendezvousBoard(true, false, {On(Sata2)});
    B.Devices.StorageGroupMembers = {2, {TPL_CALLBACK, TPL_NOTIFY}};
    C.Change(B);
    Simulator S(B);
    S.Boot();
    auto Queries = S.Log().Calls("PlatformHandleQuery");
    ASSERT_EQ(Queries.size(), C.Queries) << C.What;
    for (const auto &Q : Queries) {
      EXPECT_EQ(Q.Args[1], 0u) << "mode";
      EXPECT_EQ(Q.Args[2], 0u) << "type";
      EXPECT_EQ(Q.Args[5], 0u) << "additional data";
    }
    EXPECT_EQ(Connected(S).size(), C.Connects) << C.What;
    for (UINTN I = 0; I < S.Models().Group.Count(); ++I) {
      EXPECT_EQ(S.Models().Group.Member(I).Runs, 1u) << C.What << ": member at TPL " << S.Models().Group.Member(I).Tpl;
    }
  }
}

TEST(StorageRendezvous, TheGroupEventIsATplNotifyMemberSignalledOnceThenClosed) {
  Simulator S(RendezvousBoard(true, false, {On(Sata2)}));
  S.Boot();
  auto Created = S.Log().Calls("CreateEventEx");
  ASSERT_EQ(Created.size(), 3u);  // the two boot groups, then the storage group
  EXPECT_EQ(Created[2].Args[0], EVT_NOTIFY_SIGNAL);
  EXPECT_EQ(Created[2].Args[1], TPL_NOTIFY);
  EXPECT_EQ(Created[2].Args[2], reinterpret_cast<uint64_t>(EmptyNotify));
  // The log holds the pointer that was passed, not a copy of the GUID, so this works only while
  // the driver's GUID object still exists after the boot.
  EXPECT_TRUE(GuidEquals(*reinterpret_cast<const EFI_GUID *>(Created[2].Args[4]), StorageReadyGroupGuid));
  auto Signals = S.Log().Calls("SignalEvent");
  ASSERT_EQ(Signals.size(), 1u);
  EventRecord *E = S.Fw().FindEvent(reinterpret_cast<EFI_EVENT>(Signals[0].Args[0]));
  ASSERT_NE(E, nullptr);
  EXPECT_TRUE(E->Closed);
  // One run on an event that is now closed means its notification was delivered before the close,
  // which would have cancelled a pending one.
  EXPECT_EQ(E->Runs, 1u);
}

TEST(StorageRendezvous, AFailedGroupEventLeavesTheRendezvousCompleteAndUnsignalled) {
  BoardDescription B = RendezvousBoard(true, false, {On(Sata2)});
  // Calls 1 and 2 create the two boot group events during entry, so the third is the storage
  // group's.
  B.Faults.push_back({"CreateEventEx", 3, EFI_OUT_OF_RESOURCES});
  Simulator S(B);
  S.Boot();
  EXPECT_EQ(RendezvousDone, 1);
  // The connect is made although the group event cannot be created, and no signal is attempted on
  // the missing event.
  EXPECT_EQ(Connected(S).size(), 1u);
  EXPECT_THAT(S.Log().Calls("SignalEvent"), IsEmpty());
  EXPECT_EQ(MemberRuns(S), 0u);
}

TEST(StorageRendezvous, AFailedEntryEventMeansNoNotificationNoConnectAndNoSignal) {
  BoardDescription B = RendezvousBoard(true, false, {On(Sata2)});
  B.Faults.push_back({"CreateEvent", 2, EFI_OUT_OF_RESOURCES});  // the slot report's comes first
  Simulator S(B);
  S.Boot();
  EXPECT_EQ(RendezvousOutcome(S).Runs, 0u);
  // Index 1 is the rendezvous registration, after the slot report's. It is attempted even without
  // an event and is rejected, so the failure shows up here and not as a skipped call.
  EXPECT_EQ(S.Log().Calls("RegisterProtocolNotify")[1].Status, EFI_INVALID_PARAMETER);
  EXPECT_THAT(S.Log().Calls("ConnectController"), IsEmpty());
  EXPECT_EQ(MemberRuns(S), 0u);
}

// Installations made before the notification can run arrive as one run with several handles queued.
TEST(StorageRendezvous, InstallationsDeliveredTogetherAreAllCountedInOneRun) {
  for (bool FromNotification : {true, false}) {
    BoardDescription B = RendezvousBoard(true, true, {On(Sata2), On(Sata5)});
    // Two ways to hold the run back until both interfaces are in place: installing them from
    // within a notification, or from a script step at raised TPL.
    B.Devices.ControllersReady.FromNotification = FromNotification;
    if (!FromNotification) B.Script.back().Tpl = TPL_CALLBACK;  // the platform holds the TPL raised
    Simulator S(B);
    S.Boot();
    Outcome O = RendezvousOutcome(S);
    EXPECT_EQ(O.Runs, 1u) << "from notification " << FromNotification;
    EXPECT_EQ(O.CompletedAt, 1u) << "from notification " << FromNotification;
    // Both handles taken; nothing is asked after the event is closed.
    std::vector<EFI_STATUS> Located;
    for (const auto &C : S.Log().Calls("LocateHandle")) Located.push_back(C.Status);
    // Completion at the second handle ends the loop, so there is no closing EFI_NOT_FOUND as in a
    // run that leaves the rendezvous open.
    EXPECT_THAT(Located, ElementsAre(EFI_SUCCESS, EFI_SUCCESS));
    EXPECT_EQ(Connected(S), std::vector<PciLocation>{Usb});
    EXPECT_EQ(MemberRuns(S), 1u);
  }
}

// Installations from before the entry trigger no run, but their handles wait in the registration's
// queue. Reinstalling 1F.2 puts it behind 1F.5, and the one run that follows drains both and
// completes. The reinstallation of 1F.5 then finds the event closed, which is why a single run is
// expected.
TEST(StorageRendezvous, InterfacesInstalledBeforeTheRegistrationAreTakenAtTheFirstNotification) {
  BoardDescription B = RendezvousBoard(true, true, {On(Sata2), On(Sata5)});
  B.Script = {{"controllers-ready"}, {"entry"}, {"controllers-ready"}};  // the second step reinstalls both
  Simulator S(B);
  S.Boot();
  // The first reinstallation's run takes 1F.5, still queued from before the registration, then 1F.2.
  Outcome O = RendezvousOutcome(S);
  EXPECT_EQ(O.Runs, 1u);
  EXPECT_EQ(O.CompletedAt, 1u);
  std::vector<std::string> Taken;
  // The first 7 characters of the detail are the location, as in 00:1F.5.
  for (const auto &C : S.Log().Calls("GetLocation")) Taken.push_back(C.Detail.substr(0, 7));
  EXPECT_THAT(Taken, ElementsAre("00:1F.5", "00:1F.2"));
}

// Each run takes handles until none is left, because several may be queued behind one
// notification. Here each of the two runs finds one handle and then gets EFI_NOT_FOUND. The USB
// handle counts nothing, so 1 of 2 keeps the rendezvous open throughout.
TEST(StorageRendezvous, AnOpenRendezvousEndsEachRunWithTheLocateHandleThatFindsNoneLeft) {
  Simulator S(RendezvousBoard(true, true, {On(Usb), On(Sata2)}));
  S.Boot();
  std::vector<EFI_STATUS> Located;
  for (const auto &C : S.Log().Calls("LocateHandle")) Located.push_back(C.Status);
  EXPECT_THAT(Located, ElementsAre(EFI_SUCCESS, EFI_NOT_FOUND, EFI_SUCCESS, EFI_NOT_FOUND));
}

}  // namespace
}  // namespace sim
