// The harness's in-place wrappers of the firmware's services: each wrapper records a call made from
// the driver's loaded image (raw arguments, what the pointed-to arguments held, the firmware's
// status), applies any fault the scenario injects, and forwards to the firmware's own service.
// Notification functions the driver arms are routed through a harness trampoline that counts runs.
#pragma once

#include "driver/platform/pcd_protocol.h"
#include "driver/platform/uefi_services.h"
#include "report/members.h"

namespace harness {

// The recorder indexes the one vocabulary of members (report/members.h).
using report::MemberId;
using Service = report::MemberId;

// Whether the recorder sees the driver's calls of Which (and so can inject a fault into them).
bool Wraps(MemberId Which);

constexpr UINTN CallArgumentCapacity = 6;
constexpr UINTN CallNameCapacity = 40;
constexpr UINTN CallDataCapacity = 1024;  // a whole Setup record

struct CallRecord {
  Service Which;
  UINTN ArgCount;
  UINT64 Args[CallArgumentCapacity];
  bool HasStatus;
  EFI_STATUS Status;
  bool Injected;
  UINT64 In;   // what an in/out argument held on entry (*Memory, *DataSize, *BufferSize, *Handle)
  UINT64 Out;  // what an output held on return (the same, *Event, *Interface, *Registration, Get64's value)
  bool HasGuid;
  EFI_GUID Guid;  // the protocol, group or vendor GUID argument (the first one for multiple installs)
  CHAR16 Name[CallNameCapacity];
  UINTN DataLength;  // bytes kept in Data (SetVariable's data, at most CallDataCapacity)
  UINT8 Data[CallDataCapacity];
  const char *Step;  // the script step during which the call was made
  UINTN StepOrdinal; // its position in the steps run, from 1; 0 outside the script
  INT64 Context;     // the driver code running: one of the CallContext values, or an event's index
};

// Which of the driver's code was running: its entry point, RunHooks, or (values from 0) the
// notification function of the driver's event of that index.
constexpr INT64 CallContextNone = -1;
constexpr INT64 CallContextEntry = -2;
constexpr INT64 CallContextRunHooks = -3;

struct NotificationRecord {
  UINTN EventIndex;  // the index, in creation order, of the driver's event
  EFI_TPL Tpl;
  const char *Step;
  UINTN StepOrdinal;
};

struct DriverEventRecord {
  EFI_EVENT Event;
  UINT32 Type;
  EFI_TPL Tpl;
  UINT64 Notify;
  VOID *Context;
  bool HasGroup;
  EFI_GUID Group;
  UINTN Runs;
};

struct RecorderState {
  UINT64 ImageBase;
  UINT64 ImageSize;
  UINT64 EcamBase;
  const char *Step;
  UINTN StepOrdinal;  // the running step's position in the steps run, from 1; 0 outside the script
  INT64 Context;
  CallRecord Calls[256];
  UINTN CallCount;
  bool CallsOverflowed;
  DriverEventRecord Events[32];
  UINTN EventCount;
  NotificationRecord Notifications[64];
  UINTN NotificationCount;
  bool PcdWrapped;
};

extern RecorderState Recorder;

// Token 2, asked by the driver, is the ECAM base that the firmware's MCFG table gives; every other
// token, and every other caller, gets the firmware's own answer.
constexpr UINTN PciExpressBaseToken = 2;

// Patches the boot-services, runtime-services and PCD_PROTOCOL tables in place and recomputes the
// two service tables' CRC32. Returns the status of locating PCD_PROTOCOL (the others cannot fail).
EFI_STATUS InstallRecorder(EFI_SYSTEM_TABLE *SystemTable);

// Calls whose return address lies in [Base, Base + Size) are the driver's.
VOID SetDriverImage(UINT64 Base, UINT64 Size);

// For the members of the interfaces the harness provides: starts the record of a call when
// ReturnAddress lies in the driver's image (null otherwise, or when the record is full). The
// record's Context and Step are the running driver code's.
CallRecord *BeginProvidedCall(Service Which, const VOID *ReturnAddress, UINTN ArgCount, UINT64 A0 = 0, UINT64 A1 = 0,
                              UINT64 A2 = 0, UINT64 A3 = 0, UINT64 A4 = 0, UINT64 A5 = 0);
// True (with the status) when the board injects a fault into this driver call of Which.
bool InjectedProvidedCall(CallRecord *R, Service Which, EFI_STATUS *Status);
VOID FinishProvidedCall(CallRecord *R, EFI_STATUS Status, bool WasInjected = false);

// Makes the driver's Call-th call (1-based; 0 means every call) of Which return Status unforwarded.
bool AddFault(Service Which, UINTN Call, EFI_STATUS Status);

struct FaultRule {
  Service Which;
  UINTN Call;
  EFI_STATUS Status;
};
// The faults added, in order.
const FaultRule *InjectedFaults(UINTN *Count);

}  // namespace harness
