// The host firmware's semantics that the driver relies on: TPL ordering of notifications, event
// groups, protocol-notify registrations and their cursor, and the variable size rules.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/simulator.h"
#include "tests/support/boot_helpers.h"

namespace sim {
namespace {

using ::testing::ElementsAre;

// The two GUIDs differ only in their first field, so a look-up that ignored it would confuse the
// group with the protocol.
constexpr EFI_GUID TestProtocol = {0x11111111, 0x2222, 0x3333, {4, 5, 6, 7, 8, 9, 10, 11}};
constexpr EFI_GUID TestGroup = {0x99999999, 0x2222, 0x3333, {4, 5, 6, 7, 8, 9, 10, 11}};

// Each test event appends its label to this list when its notification runs.
std::vector<std::string> Ran;

// The context of a test event. Make fills Fw, so an initialiser that wants SignalFromInside passes
// nullptr in its place. Record writes TplSeen, which lets a test check the level its notification
// ran at.
struct Label {
  const char *Name;
  Firmware *Fw = nullptr;
  EFI_EVENT SignalFromInside = nullptr;
  EFI_TPL TplSeen = 0;
};

// A label with SignalFromInside gets a second entry once the inner SignalEvent comes back.
// Whatever stands between "callback" and "callback returns" in Ran therefore ran nested inside
// that notification, and whatever stands after it had to wait.
VOID EFIAPI Record(EFI_EVENT, VOID *Context) {
  auto *L = static_cast<Label *>(Context);
  L->TplSeen = L->Fw->CurrentTpl();
  Ran.push_back(L->Name);
  if (L->SignalFromInside != nullptr) {
    (void)L->Fw->SignalEvent(L->SignalFromInside);
    Ran.push_back(std::string(L->Name) + " returns");
  }
}

class FirmwareSemantics : public ::testing::Test {
 protected:
  // Ran is global and outlives a fixture, so it is emptied here, or entries from one test would
  // show up in the next. The tests of this fixture call the firmware directly and never boot the
  // board.
  FirmwareSemantics() : S(BoardWithScript({})) { Ran.clear(); }
  // The event keeps the address of L as its context, so the label must stay in place for as long
  // as the event can still be signalled. A null Group gives an event that belongs to no group.
  EFI_EVENT Make(Label &L, EFI_TPL Tpl, const EFI_GUID *Group = nullptr) {
    L.Fw = &S.Fw();
    EFI_EVENT E = nullptr;
    EXPECT_EQ(S.Fw().CreateEvent(EVT_NOTIFY_SIGNAL, Tpl, Record, &L, Group, &E), EFI_SUCCESS);
    return E;
  }
  Simulator S;
};

TEST_F(FirmwareSemantics, PendingNotificationsRunHighestTplFirstThenInSignalOrder) {
  Label A{"callback-1"}, B{"notify"}, C{"callback-2"};
  EFI_EVENT EA = Make(A, TPL_CALLBACK), EB = Make(B, TPL_NOTIFY), EC = Make(C, TPL_CALLBACK);
  // At TPL_HIGH_LEVEL no notification can run, so the signals below only queue. Without this, each
  // would run inside its own SignalEvent call and the order would prove nothing.
  EFI_TPL Old = S.Fw().RaiseTpl(TPL_HIGH_LEVEL);
  (void)S.Fw().SignalEvent(EA);
  (void)S.Fw().SignalEvent(EC);
  (void)S.Fw().SignalEvent(EB);
  (void)S.Fw().SignalEvent(EA);  // already pending: not queued twice
  EXPECT_TRUE(Ran.empty());
  S.Fw().RestoreTpl(Old);
  // B was signalled after A and C but runs first because of its higher TPL. A and C share a level
  // and keep their signal order, and A's second signal adds no entry.
  EXPECT_THAT(Ran, ElementsAre("notify", "callback-1", "callback-2"));
  EXPECT_EQ(A.TplSeen, TPL_CALLBACK);
  EXPECT_EQ(B.TplSeen, TPL_NOTIFY);
}

TEST_F(FirmwareSemantics, ANotifyEventSignalledFromACallbackRunsAtOnceButCallbacksNeverNest) {
  Label Inner{"notify"}, Sibling{"callback-sibling"};
  // The inner events are created before the outer labels because those labels store their handles.
  EFI_EVENT EInner = Make(Inner, TPL_NOTIFY);
  EFI_EVENT ESibling = Make(Sibling, TPL_CALLBACK);
  Label Outer{"callback", nullptr, EInner};
  Label Outer2{"callback-2", nullptr, ESibling};
  EFI_EVENT EOuter = Make(Outer, TPL_CALLBACK);
  EFI_EVENT EOuter2 = Make(Outer2, TPL_CALLBACK);
  (void)S.Fw().SignalEvent(EOuter);
  (void)S.Fw().SignalEvent(EOuter2);
  // Each outer event runs as soon as it is signalled. TPL_NOTIFY is above TPL_CALLBACK, so
  // "notify" interrupts the callback and lands before "callback returns". The sibling has the same
  // level as the callback that signals it, so it waits until "callback-2 returns" is recorded.
  EXPECT_THAT(Ran, ElementsAre("callback", "notify", "callback returns", "callback-2", "callback-2 returns",
                               "callback-sibling"));
}

TEST_F(FirmwareSemantics, SignallingOneGroupMemberSignalsAllAndClosingLeavesTheGroup) {
  Label A{"a"}, B{"b"}, C{"c"};
  EFI_EVENT EA = Make(A, TPL_CALLBACK, &TestGroup);
  Make(B, TPL_CALLBACK, &TestGroup);
  EFI_EVENT EC = Make(C, TPL_CALLBACK, &TestGroup);
  (void)S.Fw().CloseEvent(EC);
  (void)S.Fw().SignalEvent(EA);
  // Only EA was signalled, yet B runs too, through the group. C left the group when it was closed,
  // so it does not run.
  EXPECT_THAT(Ran, ElementsAre("a", "b"));
  EXPECT_EQ(S.Fw().SignalEvent(EC), EFI_INVALID_PARAMETER);
}

class ProtocolNotify : public FirmwareSemantics {
 protected:
  // Starting from a null handle makes the firmware create a new one, so two calls give two handles
  // that carry the same protocol and the same interface pointer.
  EFI_HANDLE Install() {
    EFI_HANDLE H = nullptr;
    EXPECT_EQ(S.Fw().InstallProtocolInterface(&H, TestProtocol, &Dummy), EFI_SUCCESS);
    return H;
  }
  // Asks for one handle with a buffer that holds exactly one. The registration key stands in for
  // the protocol, which is why that argument is null. Each success moves the registration's cursor
  // on, so repeated calls walk the handles.
  EFI_STATUS Next(VOID *Key, EFI_HANDLE &Handle) {
    UINTN Size = sizeof(EFI_HANDLE);
    return S.Fw().LocateHandle(ByRegisterNotify, nullptr, Key, &Size, &Handle);
  }
  int Dummy = 0;
};

TEST_F(ProtocolNotify, CursorStartsAtTheListHeadAndHandsOutOneHandlePerCall) {
  EFI_HANDLE Early = Install();
  Label L{"watch"};
  EFI_EVENT E = Make(L, TPL_CALLBACK);
  VOID *Key = nullptr;
  ASSERT_EQ(S.Fw().RegisterProtocolNotify(&TestProtocol, E, &Key), EFI_SUCCESS);
  EXPECT_TRUE(Ran.empty()) << "an earlier installation signals nothing";
  EFI_HANDLE Late = Install();
  EXPECT_THAT(Ran, ElementsAre("watch"));
  EFI_HANDLE Got = nullptr;
  // Early was installed before the registration and signalled nothing, but the cursor still hands
  // it out first. A notification function must therefore not assume that the first handle it gets
  // is the one that triggered it.
  ASSERT_EQ(Next(Key, Got), EFI_SUCCESS);
  EXPECT_EQ(Got, Early);
  ASSERT_EQ(Next(Key, Got), EFI_SUCCESS);
  EXPECT_EQ(Got, Late);
  EXPECT_EQ(Next(Key, Got), EFI_NOT_FOUND);
}

TEST_F(ProtocolNotify, TooSmallABufferReportsTheSizeAndKeepsTheCursor) {
  Label L{"watch"};
  VOID *Key = nullptr;
  ASSERT_EQ(S.Fw().RegisterProtocolNotify(&TestProtocol, Make(L, TPL_CALLBACK), &Key), EFI_SUCCESS);
  EFI_HANDLE H = Install();
  // Four bytes cannot hold an 8-byte handle. The failed call writes the needed size back to Size,
  // and the Next call after it still gets H, which shows that a failure does not use up the
  // handle.
  UINTN Size = 4;
  EFI_HANDLE Got = nullptr;
  EXPECT_EQ(S.Fw().LocateHandle(ByRegisterNotify, nullptr, Key, &Size, &Got), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(Size, sizeof(EFI_HANDLE));
  ASSERT_EQ(Next(Key, Got), EFI_SUCCESS);
  EXPECT_EQ(Got, H);
}

TEST_F(ProtocolNotify, InstallationsWhileTheTplIsRaisedGiveOneNotification) {
  Label L{"watch"};
  VOID *Key = nullptr;
  ASSERT_EQ(S.Fw().RegisterProtocolNotify(&TestProtocol, Make(L, TPL_CALLBACK), &Key), EFI_SUCCESS);
  // Raising to the event's own level is enough, since a notification runs only when its TPL is
  // above the current one. Both installations signal the same event while it is pending, so they
  // merge into one run.
  EFI_TPL Old = S.Fw().RaiseTpl(TPL_CALLBACK);
  Install();
  Install();
  S.Fw().RestoreTpl(Old);
  EXPECT_THAT(Ran, ElementsAre("watch"));
  EFI_HANDLE Got = nullptr;
  // One notification can stand for several installations, so a driver that takes a single handle
  // per notification would miss the second one here.
  EXPECT_EQ(Next(Key, Got), EFI_SUCCESS);
  EXPECT_EQ(Next(Key, Got), EFI_SUCCESS) << "the second handle stays queued";
}

TEST_F(ProtocolNotify, AClosedEventsRegistrationIsDropped) {
  Label L{"watch"};
  EFI_EVENT E = Make(L, TPL_CALLBACK);
  VOID *Key = nullptr;
  ASSERT_EQ(S.Fw().RegisterProtocolNotify(&TestProtocol, E, &Key), EFI_SUCCESS);
  (void)S.Fw().CloseEvent(E);
  Install();
  EXPECT_TRUE(Ran.empty());
  EFI_HANDLE Got = nullptr;
  // The key itself is no longer valid, so the answer is EFI_INVALID_PARAMETER and not the
  // EFI_NOT_FOUND of a cursor that has reached the end.
  EXPECT_EQ(Next(Key, Got), EFI_INVALID_PARAMETER);
}

TEST_F(ProtocolNotify, AReinstalledInterfaceMovesToTheEndAndNotifiesAgain) {
  int Other = 0;
  EFI_HANDLE First = Install();
  EFI_HANDLE Second = Install();
  Label L{"watch"};
  VOID *Key = nullptr;
  ASSERT_EQ(S.Fw().RegisterProtocolNotify(&TestProtocol, Make(L, TPL_CALLBACK), &Key), EFI_SUCCESS);
  // Swaps &Dummy for &Other on the first handle. The list goes from First, Second to Second,
  // First, and the swap signals the event just as a new installation does.
  ASSERT_EQ(S.Fw().ReinstallProtocolInterface(First, TestProtocol, &Dummy, &Other), EFI_SUCCESS);
  EXPECT_THAT(Ran, ElementsAre("watch"));
  EFI_HANDLE Got = nullptr;
  ASSERT_EQ(Next(Key, Got), EFI_SUCCESS);
  EXPECT_EQ(Got, Second);
  ASSERT_EQ(Next(Key, Got), EFI_SUCCESS);
  EXPECT_EQ(Got, First);
  VOID *Found = nullptr;
  EXPECT_EQ(S.Fw().HandleProtocol(First, &TestProtocol, &Found), EFI_SUCCESS);
  EXPECT_EQ(Found, &Other);
}

TEST_F(FirmwareSemantics, GetVariableReportsTheNeededSizeAndAcceptsNullAttributes) {
  S.Fw().StoreVariable(u"Name", TestProtocol, 7, {1, 2, 3});
  uint8_t Buffer[3] = {};
  UINTN Size = 2;
  EXPECT_EQ(S.Fw().GetVariable(u"Name", &TestProtocol, nullptr, &Size, Buffer), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(Size, 3u);
  // Size is now 3, written by the failed call above, so the same variable can be passed straight
  // back. This is the usual two-call pattern for reading a variable of unknown size.
  EXPECT_EQ(S.Fw().GetVariable(u"Name", &TestProtocol, nullptr, &Size, Buffer), EFI_SUCCESS);
  EXPECT_THAT(Buffer, ElementsAre(1, 2, 3));
  EXPECT_EQ(S.Fw().GetVariable(u"Other", &TestProtocol, nullptr, &Size, Buffer), EFI_NOT_FOUND);
}

TEST_F(FirmwareSemantics, SetVariableRefusesOtherAttributesAndDeletesWithSizeZero) {
  uint8_t One = 1;
  EXPECT_EQ(S.Fw().SetVariable(u"V", &TestProtocol, 6, 1, &One), EFI_SUCCESS);
  // The variable exists with attributes 6. Neither one bit more (7) nor one bit fewer (4) is
  // accepted: an existing variable can only be written with exactly the attributes it has.
  EXPECT_EQ(S.Fw().SetVariable(u"V", &TestProtocol, 7, 1, &One), EFI_INVALID_PARAMETER);
  EXPECT_EQ(S.Fw().SetVariable(u"V", &TestProtocol, 4, 1, &One), EFI_INVALID_PARAMETER);
  EXPECT_EQ(S.Fw().SetVariable(u"V", &TestProtocol, 6, 0, nullptr), EFI_SUCCESS);
  // The size-zero write above removed the variable, so a second delete finds nothing.
  EXPECT_EQ(S.Fw().SetVariable(u"V", &TestProtocol, 6, 0, nullptr), EFI_NOT_FOUND);
}

TEST_F(FirmwareSemantics, AllocateMaxAddressTakesTheHighestFitAndFillsThePage) {
  EFI_PHYSICAL_ADDRESS A = 0x7E800FFF;
  ASSERT_EQ(S.Fw().AllocatePages(AllocateMaxAddress, EfiBootServicesData, 1, &A), EFI_SUCCESS);
  EXPECT_EQ(A, 0x7E800000u);  // the page 0x7E800000-0x7E800FFF ends at the limit
  // A new page is filled with something other than zero, so code that counts on zeroed memory
  // shows up in a test.
  EXPECT_NE(*S.Memory().Ram(A), 0);
  // Only the page at address 0 would end below this limit, and the firmware does not hand it out.
  EFI_PHYSICAL_ADDRESS Low = 0x1000;
  EXPECT_EQ(S.Fw().AllocatePages(AllocateMaxAddress, EfiBootServicesData, 1, &Low), EFI_NOT_FOUND);
}

TEST_F(FirmwareSemantics, FreeingAPoolBlockTwiceIsAViolation) {
  VOID *Block = nullptr;
  ASSERT_EQ(S.Fw().AllocatePool(EfiBootServicesData, 24, &Block), EFI_SUCCESS);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(Block) % 8, 0u);
  EXPECT_EQ(S.Fw().FreePool(Block), EFI_SUCCESS);
  EXPECT_EQ(S.Fw().FreePool(Block), EFI_INVALID_PARAMETER);
  // The bad free is recorded as well as refused, so a test can still find it when the caller
  // ignores the returned status.
  ASSERT_EQ(S.Fw().Violations.size(), 1u);
  EXPECT_EQ(S.Fw().Violations[0].Kind, "pool");
}

TEST(FaultInjection, FailsTheNthCallOfAService) {
  BoardDescription B = BoardWithScript({"entry", "legacy-boot", "legacy-boot"});
  // Calls are counted from 1 for each service, so the first GetVariable goes through and the
  // second returns EFI_NOT_FOUND. The Injected flag tells this apart from a variable that is
  // really absent.
  B.Faults.push_back({"GetVariable", 2, EFI_NOT_FOUND});
  Simulator S(B);
  S.Boot();
  auto Reads = S.Log().Calls("GetVariable");
  ASSERT_EQ(Reads.size(), 2u);
  EXPECT_FALSE(Reads[0].Injected);
  EXPECT_TRUE(Reads[1].Injected);
  EXPECT_EQ(Reads[1].Status, EFI_NOT_FOUND);
  EXPECT_EQ(S.Log().Calls("SetVariable").size(), 2u);  // "GNVS_PTR" and the first mirror only
}

TEST(FreshDriver, EveryBootStartsFromLoadTimeState) {
  // The second pass is the real check: driver state left over from the first boot would change the
  // number of Pcd.Get64 calls.
  for (int Boot = 0; Boot < 2; ++Boot) {
    Simulator S(ReferenceBoard());
    S.Boot();
    EXPECT_EQ(S.Log().Calls("Pcd.Get64").size(), 1u) << "boot " << Boot << ": the cached interface was reset";
    EXPECT_TRUE(S.Fw().Violations.empty());
  }
}

}  // namespace
}  // namespace sim
