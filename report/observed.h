// What the driver observably did during one boot, as plain records that each side fills from its
// own recorder (the simulator's trace and firmware, the harness's service wrappers). Pointers
// point into that recorder's storage; nothing here owns memory.
#pragma once

#include "driver/platform/uefi_base.h"
#include "report/members.h"

namespace report {

// Which of the driver's code made a call.
enum class CodeContext : UINT8 { None, Entry, RunHooks, Notification };

struct ObservedCall {
  MemberId Member;  // the service or interface member called
  UINTN ArgCount;
  UINT64 Args[8];  // raw arguments in declaration order
  UINT64 In;       // what an in/out argument held on entry (*Memory, *DataSize, *BufferSize)
  UINT64 Out;      // what the call produced: *Event of a creation, Get64's value
  bool HasStatus;
  EFI_STATUS Status;
  bool Injected;
  bool HasGuid;
  EFI_GUID Guid;     // the GUID argument as copied at the call (the first of several)
  const char *Name;  // a variable's name as copied at the call, or null
  const UINT8 *Data; // bytes passed by reference, as copied at the call
  UINTN DataLength;
  const char *Step;  // the boot-script step during which the call was made
  UINTN StepOrdinal; // that step's position in ObservedBoot::Steps, from 1; 0 when not known
  CodeContext Context;
  UINTN ContextEvent;  // for CodeContext::Notification: the driver's event, in creation order
};

constexpr UINTN ObservedWatchCapacity = 4;

struct ObservedEvent {
  UINT32 Type;
  EFI_TPL Tpl;
  bool HasNotify;
  const char *NotifyName;  // the function's name where the side knows it, or null
  bool HasGroup;
  EFI_GUID Group;
  UINTN WatchCount;  // protocols whose installation signals it
  EFI_GUID Watches[ObservedWatchCapacity];
  bool Closed;
  UINTN Runs;
};

struct ObservedNotification {
  UINTN Event;  // the driver's event, in creation order
  EFI_TPL Tpl;
  const char *Step;
  const char *Function;  // where the side knows it, or null
  UINTN StepOrdinal;     // the step's position in ObservedBoot::Steps, from 1; 0 when not known
};

struct ObservedVariable {
  const char *Name;
  EFI_GUID Guid;
  EFI_STATUS Status;  // of reading it back at the end of the boot
  UINT32 Attributes;
  const UINT8 *Data;
  UINTN Size;
};

struct ObservedNvsPage {
  bool Allocated;
  UINT64 Address;
  UINT64 Pages;
  INT64 MapType;       // the memory map's type for the page, -1 when no descriptor covers it
  const UINT8 *Bytes;  // the whole page
};

struct ObservedHookInterface {
  bool Installed;
  UINTN Handles;  // handles holding the interface
  bool HandleMatches;  // its Handle member names the handle it is installed on
};

struct ObservedTable {
  EFI_GUID Guid;
  const UINT8 *First16;  // null when the table is not readable
  INT64 MapType;         // the memory map's type of the table, -1 when unknown
};

struct ObservedViolation {
  const char *Kind;
  const char *Message;
  bool CausedByFault;
  UINTN StepOrdinal;  // the step it happened in, from 1 in ObservedBoot::Steps; 0 when not known
};

struct ObservedFault {
  MemberId Member;
  UINTN Call;  // 1-based; 0 fails every call
  EFI_STATUS Status;
};

struct ObservedBoot {
  bool EntryRan;
  EFI_STATUS EntryStatus;
  bool Unloaded;
  const char *const *Steps;
  UINTN StepCount;
  ObservedHookInterface Hook;
  ObservedNvsPage Nvs;
  const ObservedVariable *Variables;
  UINTN VariableCount;
  const ObservedEvent *Events;  // the driver's, in creation order
  UINTN EventCount;
  const ObservedNotification *Notifications;
  UINTN NotificationCount;
  const ObservedTable *Tables;  // the entries the driver installed
  UINTN TableCount;
  const ObservedCall *Calls;
  UINTN CallCount;
  const ObservedViolation *Violations;
  UINTN ViolationCount;
  const ObservedFault *Faults;  // the faults the board injects
  UINTN FaultCount;
  const UINT8 *SetupBefore;  // the "Setup" record the board stored before the boot, or null
  UINTN SetupBeforeSize;
  const UINT8 *StationAddress;  // the onboard LAN controller's 6 bytes, or null: one field in "Setup"
  bool WithRawArguments;  // also each call's raw arguments (host pointers on the simulator)
};

}  // namespace report
