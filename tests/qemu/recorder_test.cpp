// The firmware side's recorder: only the driver's calls are kept, each stamped with the step and
// the driver code running; the board's faults fire on the call they name; what a call passed is
// copied within bounds; and the records are the report's own, written as the simulator's are.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "driver/platform/hook_interface_protocol.h"
#include "driver/platform/uefi_services.h"
#include "qemu/firmware/recorder.h"
#include "report/boot_report.h"
#include "report/json_writer.h"

namespace fwside {
namespace {

using json = nlohmann::json;

constexpr UINT64 ImageBase = 0xDE8A000, ImageSize = 0x3000;
const VOID *const InImage = reinterpret_cast<const VOID *>(ImageBase + 0x1234);
const VOID *const PastImage = reinterpret_cast<const VOID *>(ImageBase + ImageSize);

void Fresh() {
  ResetRecorder();
  SetDriverImage(ImageBase, ImageSize);
}

TEST(Recorder, KeepsOnlyCallsReturningIntoTheDriversImage) {
  Fresh();
  const VOID *Before = reinterpret_cast<const VOID *>(ImageBase - 1);
  EXPECT_EQ(BeginProvidedCall(MemberId::PeerQuery, Before, 2), nullptr);
  EXPECT_EQ(BeginProvidedCall(MemberId::PeerQuery, PastImage, 2), nullptr);
  EXPECT_NE(BeginProvidedCall(MemberId::PeerQuery, reinterpret_cast<const VOID *>(ImageBase), 2), nullptr);
  EXPECT_NE(BeginProvidedCall(MemberId::PeerQuery, reinterpret_cast<const VOID *>(ImageBase + ImageSize - 1), 2),
            nullptr);
  EXPECT_EQ(Recorder.CallCount, 2u);
  SetDriverImage(ImageBase, 0);  // unloaded: nothing is the driver's
  EXPECT_EQ(BeginProvidedCall(MemberId::PeerQuery, InImage, 2), nullptr);
}

TEST(Recorder, StampsEachCallWithTheStepAndTheCodeRunning) {
  Fresh();
  Recorder.Step = "milestone-a";
  Recorder.StepOrdinal = 3;
  Recorder.Context = report::CodeContext::Notification;
  Recorder.ContextEvent = 2;
  ObservedCall *R = BeginProvidedCall(MemberId::GetTokenValue, InImage, 4, 0x11, 0x661, 0, 0x22);
  ASSERT_NE(R, nullptr);
  EXPECT_EQ(R->Member, MemberId::GetTokenValue);
  EXPECT_STREQ(R->Step, "milestone-a");
  EXPECT_EQ(R->StepOrdinal, 3u);
  EXPECT_EQ(R->Context, report::CodeContext::Notification);
  EXPECT_EQ(R->ContextEvent, 2u);
  EXPECT_EQ(R->ArgCount, 4u);
  EXPECT_EQ(R->Args[1], 0x661u);
  EXPECT_FALSE(R->HasStatus) << "a call has no status until it returns";
  FinishCall(R, EFI_NOT_FOUND);
  EXPECT_TRUE(R->HasStatus);
  EXPECT_EQ(R->Status, EFI_NOT_FOUND);
  Recorder.Step = nullptr;
  EXPECT_STREQ(BeginProvidedCall(MemberId::PeerQuery, InImage, 0)->Step, "") << "outside the script";
}

TEST(Recorder, AFaultFiresOnTheCallItNamesCountingEveryDriverCallOfItsMember) {
  struct Case {
    const char *What;
    UINTN Call;
    std::vector<bool> Fired;  // of four calls of GetTokenValue, with a PeerQuery call between each
  } const Cases[] = {
      {"the second call", 2, {false, true, false, false}},
      {"every call", 0, {true, true, true, true}},
      {"a call never made", 5, {false, false, false, false}},
  };
  for (const Case &C : Cases) {
    Fresh();
    ASSERT_TRUE(AddFault(MemberId::GetTokenValue, C.Call, EFI_DEVICE_ERROR));
    std::vector<bool> Fired;
    for (int I = 0; I < 4; ++I) {
      EFI_STATUS Status = EFI_SUCCESS;
      ObservedCall *R = BeginProvidedCall(MemberId::GetTokenValue, InImage, 0);
      bool Injected = InjectedFault(R, MemberId::GetTokenValue, &Status);
      Fired.push_back(Injected);
      if (Injected) {
        EXPECT_EQ(Status, EFI_DEVICE_ERROR) << C.What;
      }
      ObservedCall *Other = BeginProvidedCall(MemberId::PeerQuery, InImage, 0);
      EXPECT_FALSE(InjectedFault(Other, MemberId::PeerQuery, &Status)) << C.What << ": another member";
    }
    EXPECT_EQ(Fired, C.Fired) << C.What;
    EXPECT_EQ(Recorder.DriverCalls[static_cast<UINTN>(MemberId::GetTokenValue)], 4u);
  }
}

TEST(Recorder, RefusesAFaultItCouldNeverFireAndMoreFaultsThanItKeeps) {
  Fresh();
  EXPECT_FALSE(AddFault(MemberId::CheckEvent, 0, EFI_DEVICE_ERROR)) << "a service the wrappers do not patch";
  EXPECT_FALSE(AddFault(MemberId::Count, 0, EFI_DEVICE_ERROR));
  EXPECT_TRUE(Wraps(MemberId::SetVariable));
  EXPECT_TRUE(Wraps(MemberId::PciRead)) << "a member of an interface the board provides";
  for (UINTN I = 0; I < FaultCapacity; ++I) EXPECT_TRUE(AddFault(MemberId::Stall, I + 1, EFI_DEVICE_ERROR));
  EXPECT_FALSE(AddFault(MemberId::Stall, 99, EFI_DEVICE_ERROR));
  EXPECT_EQ(Recorder.FaultCount, FaultCapacity);
  EXPECT_EQ(Recorder.Faults[2].Member, MemberId::Stall);
  EXPECT_EQ(Recorder.Faults[2].Call, 3u);
}

TEST(Recorder, AFullRecordStillCountsTheCallsItCannotKeep) {
  Fresh();
  for (UINTN I = 0; I < CallCapacity; ++I) ASSERT_NE(BeginProvidedCall(MemberId::Stall, InImage, 1, I), nullptr);
  EXPECT_FALSE(Recorder.CallsOverflowed);
  EXPECT_EQ(BeginProvidedCall(MemberId::Stall, InImage, 1), nullptr);
  EXPECT_TRUE(Recorder.CallsOverflowed);
  EXPECT_EQ(Recorder.CallCount, CallCapacity);
  EXPECT_EQ(Recorder.DriverCalls[static_cast<UINTN>(MemberId::Stall)], CallCapacity + 1);
  EXPECT_EQ(Recorder.Calls[CallCapacity - 1].Args[0], CallCapacity - 1);
}

TEST(Recorder, CopiesWhatACallPassesWithinItsBounds) {
  Fresh();
  ObservedCall *R = BeginProvidedCall(MemberId::SetVariable, InImage, 5);
  std::u16string Long(60, u'x');
  Long[1] = u'\u00e9';
  KeepName(R, Long.c_str());
  std::vector<UINT8> Data(CallDataCapacity + 10, 0x5A);
  KeepData(R, Data.data(), Data.size());
  KeepGuid(R, nullptr);
  ASSERT_NE(R->Name, nullptr);
  EXPECT_EQ(std::string(R->Name), "x?" + std::string(CallNameCapacity - 3, 'x')) << "bounded, non-ASCII as '?'";
  EXPECT_EQ(std::u16string(WideNameOf(*R)), Long.substr(0, CallNameCapacity - 1)) << "as passed, for reading back";
  EXPECT_EQ(R->DataLength, CallDataCapacity);
  EXPECT_FALSE(R->HasGuid);
  // A record that is reused starts empty.
  Fresh();
  ObservedCall *Again = BeginProvidedCall(MemberId::GetVariable, InImage, 5);
  EXPECT_EQ(Again->Name, nullptr);
  EXPECT_EQ(Again->DataLength, 0u);
  EXPECT_EQ(WideNameOf(*Again)[0], 0);
  // Null records (calls not kept) are ignored by every copy.
  KeepName(nullptr, u"Setup");
  KeepData(nullptr, Data.data(), 1);
  KeepGuid(nullptr, &HookInterfaceGuid);
  FinishCall(nullptr, EFI_SUCCESS);
}

TEST(Recorder, EventsAndTheirNotificationRunsAreTheReportsRecords) {
  Fresh();
  EFI_EVENT Event = reinterpret_cast<EFI_EVENT>(0x5000);
  report::ObservedEvent *E = NoteEvent(Event, 0x200, TPL_CALLBACK, ImageBase + 0x100, &HookInterfaceGuid);
  ASSERT_NE(E, nullptr);
  EXPECT_TRUE(E->HasNotify);
  EXPECT_TRUE(E->HasGroup);
  Recorder.Step = "ready-to-boot";
  Recorder.StepOrdinal = 6;
  NoteNotificationRun(0, TPL_CALLBACK);
  NoteNotificationRun(0, TPL_NOTIFY);
  NoteNotificationRun(7, TPL_CALLBACK);  // an event the recorder has no record of
  EXPECT_EQ(Recorder.Events[0].Runs, 2u);
  ASSERT_EQ(Recorder.NotificationCount, 3u);
  EXPECT_EQ(Recorder.Notifications[1].Tpl, TPL_NOTIFY);
  EXPECT_STREQ(Recorder.Notifications[1].Step, "ready-to-boot");
  EXPECT_EQ(Recorder.Notifications[1].StepOrdinal, 6u);
  for (UINTN I = 1; I < EventCapacity; ++I) EXPECT_NE(NoteEvent(Event, 0x200, 8, 0, nullptr), nullptr);
  EXPECT_EQ(NoteEvent(Event, 0x200, 8, 0, nullptr), nullptr) << "full";
  EXPECT_EQ(Recorder.EventHandles[0].Event, Event);
}

// The records go to the report writer as they are: a recorded call decodes as its member's row says.
TEST(Recorder, ItsRecordsAreWrittenByTheReportWriterAsTheyStand) {
  Fresh();
  UINT8 Bytes[] = {0x01, 0x00};
  ObservedCall *R = BeginProvidedCall(MemberId::SetTokenValue, InImage, 5, 0x11, 0x661, 0x22, 2, 0x33);
  KeepGuid(R, &HookInterfaceGuid);
  KeepData(R, Bytes, sizeof Bytes);
  FinishCall(R, EFI_SUCCESS);
  report::ObservedBoot B{};
  B.Calls = Recorder.Calls;
  B.CallCount = Recorder.CallCount;
  std::string Text;
  report::JsonWriter J({[](VOID *Context, const char *Bytes, UINTN Length) {
                          static_cast<std::string *>(Context)->append(Bytes, Length);
                        },
                        &Text});
  J.BeginArray();
  report::WriteCallFields(J, B, 0);
  J.EndArray();
  EXPECT_EQ(json::parse(Text), json({"This=ptr", "Token=0x661", "Namespace=ptr", "Size=2",
                                       "NamespaceGuid=HookInterface", "Data=0100"}));
}

}  // namespace
}  // namespace fwside
