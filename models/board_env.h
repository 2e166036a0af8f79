// The environment the board models run in: what differs between the simulator and the harness
// inside real firmware. Each side implements these functions once (sim/model_env.cpp,
// qemu/firmware/model_env.cpp); the models call nothing else of theirs.
#pragma once

#include "driver/platform/pci_io_protocol.h"
#include "driver/platform/uefi_services.h"
#include "report/members.h"

namespace models {

struct BoardModels;

// A PCI function of the machine.
struct PciAddress {
  UINT8 Bus, Device, Function;
};

// What one call of a member of an interface the board provides passes, for the record.
struct MemberCallFacts {
  report::MemberId Member;     // the member called
  const VOID *Caller;          // the call's return address (the harness records the driver's calls only)
  UINTN ArgCount;
  UINT64 Args[6];              // raw arguments
  const EFI_GUID *Guid;        // a GUID argument, copied at the call; null when none
  bool HasIn;
  UINT64 In;                   // what an in/out argument held on entry (*Size)
  const VOID *Data;            // bytes the call passes in, copied at the call
  UINTN DataLength;
};

namespace env {

// The models of the board now running.
BoardModels &Models();

// Starts the record of a call; the returned record (null when the side keeps none) goes to
// InjectedFault and FinishCall. The board code that serves the call runs as firmware code.
VOID *BeginCall(const MemberCallFacts &Facts);
// True, with the status, when the board injects a fault into this call of Member.
bool InjectedFault(VOID *Record, report::MemberId Member, EFI_STATUS *Status);
// Notes what the call hands back through an output argument (a table's address, a count).
VOID RecordOutput(VOID *Record, UINT64 Value);
// Ends the record with the status the member returns.
VOID FinishCall(VOID *Record, EFI_STATUS Status, bool Injected);

// Pages of firmware memory of Type at or below MaxAddress holding at least Bytes; null when the
// firmware has none. The board's own memory: never freed while the board runs.
VOID *AllocateFirmwarePages(EFI_MEMORY_TYPE Type, UINTN Bytes, UINT64 MaxAddress);

// Memory the board hands the driver through pointers (a BBS table, device paths), Bytes long and
// zeroed; null when the firmware has none. The simulator places it flush against an unreadable
// page, so that a read past its end faults.
VOID *AllocateBoardMemory(UINTN Bytes);

// Makes the legacy F segment (0xF0000-0xFFFFF) writable or read-only again: the simulator's
// write-protected window; in real firmware the chipset's legacy-region register.
VOID SetFSegmentWritable(bool Writable);

// Installs Interface under Protocol on *Handle (a new handle when null), as the platform's own
// firmware code; returns the firmware's status.
EFI_STATUS InstallInterface(EFI_HANDLE *Handle, const EFI_GUID &Protocol, VOID *Interface);
inline EFI_STATUS InstallOnNewHandle(const EFI_GUID &Protocol, VOID *Interface, EFI_HANDLE *Handle) {
  *Handle = nullptr;
  return InstallInterface(Handle, Protocol, Interface);
}
// Reinstalls Interface (the same pointer) under Protocol on Handle, so that watchers see it again.
EFI_STATUS ReinstallInterface(EFI_HANDLE Handle, const EFI_GUID &Protocol, VOID *Interface);
// Creates a TPL-Tpl notify-signal event of the platform in Group.
EFI_STATUS CreateGroupEvent(EFI_TPL Tpl, EFI_EVENT_NOTIFY Notify, VOID *Context, const EFI_GUID &Group,
                            EFI_EVENT *Event);
// Runs Work from inside a TPL_CALLBACK notification of the platform (installations made there are
// delivered together once it returns; at a raised TPL, once the TPL drops).
VOID RunFromCallbackNotification(VOID (*Work)());

// The TPL now, and the name of the boot-script step now running (a string that lives as long as
// the board; "" before the first).
EFI_TPL CurrentTpl();
const char *CurrentStep();

// The handle of the PCI function At and its PCI I/O interface; null when the machine has none.
EFI_HANDLE PciFunctionHandle(const PciAddress &At);
EFI_PCI_IO_PROTOCOL *PciIoOf(const PciAddress &At);

// Member Which (1-based) of a provided interface, one the driver never calls, was called from
// Caller; Kind names the model for the simulator's violation ("platform-services").
VOID UncalledMember(const char *Kind, const char *Interface, UINTN Which, const VOID *Caller);

}  // namespace env
}  // namespace models
