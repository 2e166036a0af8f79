// The firmware side's record of the driver's calls, events and notification runs, kept as the
// report's own records (report/observed.h) so that the report is written from them as they are.
// Only calls made from the driver's loaded image are recorded, and only those are subject to the
// board's injected faults. The recorder indexes the one vocabulary of members (report/members.h).
// It touches no firmware: the wrappers (service_wrappers.cpp) and the board's interfaces feed it.
#pragma once

#include "report/members.h"
#include "report/observed.h"

namespace fwside {

using report::MemberId;
using report::ObservedCall;

constexpr UINTN CallCapacity = 256;
constexpr UINTN CallArgumentCapacity = 6;
constexpr UINTN CallNameCapacity = 40;
constexpr UINTN CallDataCapacity = 1024;  // a whole Setup record
constexpr UINTN EventCapacity = 32;
constexpr UINTN NotificationCapacity = 64;
constexpr UINTN FaultCapacity = 8;

// What the firmware side keeps of a driver event beyond its report record.
struct DriverEvent {
  EFI_EVENT Event;
  UINT64 Notify;  // the driver's notification function
};

struct RecorderState {
  UINT64 ImageBase;
  UINT64 ImageSize;
  UINT64 EcamBase;
  // The driver code running and the script step now: each call and notification run is stamped with them.
  const char *Step;
  UINTN StepOrdinal;  // the running step's position in the steps run, from 1; 0 outside the script
  report::CodeContext Context;
  UINTN ContextEvent;  // for CodeContext::Notification
  ObservedCall Calls[CallCapacity];
  CHAR16 WideNames[CallCapacity][CallNameCapacity];  // a variable's name as the call passed it
  char Names[CallCapacity][CallNameCapacity];        // the same as the report shows it
  UINT8 Data[CallCapacity][CallDataCapacity];
  UINTN CallCount;
  bool CallsOverflowed;
  report::ObservedEvent Events[EventCapacity];  // the driver's events, in creation order
  DriverEvent EventHandles[EventCapacity];
  UINTN EventCount;
  report::ObservedNotification Notifications[NotificationCapacity];
  UINTN NotificationCount;
  report::ObservedFault Faults[FaultCapacity];  // the faults the board injects, in order
  UINTN FaultCount;
  UINTN DriverCalls[report::MemberCount];  // every driver call of each member, recorded or not
  bool PcdWrapped;
};

extern RecorderState Recorder;

// Forgets every record, fault and image, as at load time.
VOID ResetRecorder();

// Calls whose return address lies in [Base, Base + Size) are the driver's.
VOID SetDriverImage(UINT64 Base, UINT64 Size);
bool InDriverImage(UINT64 Address);

// Counts a driver call of Which and starts its record (Count raw arguments of Args, stamped with
// the step and the running code); null when the record is full.
ObservedCall *BeginCall(MemberId Which, UINTN Count, const UINT64 *Args);
// The same for the members of the interfaces the board provides: only when ReturnAddress lies in
// the driver's image (null otherwise).
ObservedCall *BeginProvidedCall(MemberId Which, const VOID *ReturnAddress, UINTN ArgCount, UINT64 A0 = 0,
                                UINT64 A1 = 0, UINT64 A2 = 0, UINT64 A3 = 0, UINT64 A4 = 0, UINT64 A5 = 0);
// What the record keeps besides the raw arguments; each does nothing for a null record.
VOID KeepGuid(ObservedCall *R, const EFI_GUID *Guid);
VOID KeepName(ObservedCall *R, const CHAR16 *Name);
VOID KeepData(ObservedCall *R, const VOID *Data, UINTN Length);
// True, with the status, when a fault the board injects names this (recorded) call of Which.
bool InjectedFault(const ObservedCall *R, MemberId Which, EFI_STATUS *Status);
// Ends the record with the status the caller gets.
VOID FinishCall(ObservedCall *R, EFI_STATUS Status, bool WasInjected = false);
// A variable's name as the call passed it (up to CallNameCapacity - 1 characters); empty when none.
const CHAR16 *WideNameOf(const ObservedCall &C);

// Whether the recorder sees the driver's calls of Which (and so can inject a fault into them): the
// services the wrappers patch and every member of an interface the board provides.
bool Wraps(MemberId Which);
// Makes the driver's Call-th call (1-based; 0 means every call) of Which return Status unforwarded;
// false when Which is not wrapped or the list is full.
bool AddFault(MemberId Which, UINTN Call, EFI_STATUS Status);

// A driver event created with a notification function: its report record, or null when full.
report::ObservedEvent *NoteEvent(EFI_EVENT Event, UINT32 Type, EFI_TPL Tpl, UINT64 Notify, const EFI_GUID *Group);
// A run of the notification of the driver's event Index at Tpl.
VOID NoteNotificationRun(UINTN Index, EFI_TPL Tpl);

}  // namespace fwside
