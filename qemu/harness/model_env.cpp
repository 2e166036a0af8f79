// The board models' environment inside real firmware: a member call is a record of the service
// recorder (kept for calls from the driver's image only) and a fault of the board's fault lines;
// interfaces are installed with the firmware's own boot services.
#include "qemu/harness/model_env.h"

#include "models/board_env.h"
#include "qemu/harness/pci_config.h"
#include "qemu/harness/pci_functions.h"
#include "qemu/harness/service_recorder.h"

namespace harness {

namespace {

constinit models::BoardModels Models;
EFI_BOOT_SERVICES *Boot;
UINTN Uncalled;
const char *StepName = "";

VOID EFIAPI RunWork(EFI_EVENT Event, VOID *Context) { reinterpret_cast<VOID (*)()>(Context)(); }


}  // namespace

models::BoardModels &ModelsOfTheBoard() { return Models; }
VOID SetModelBootServices(EFI_BOOT_SERVICES *BootServices) { Boot = BootServices; }
UINTN UncalledMemberCalls() { return Uncalled; }
VOID SetCurrentStep(const char *Name) { StepName = Name; }

}  // namespace harness

namespace models::env {

using harness::CallRecord;

BoardModels &Models() { return harness::Models; }

VOID *BeginCall(const MemberCallFacts &F) {
  CallRecord *R = harness::BeginProvidedCall(F.Member, F.Caller, F.ArgCount, F.Args[0], F.Args[1], F.Args[2], F.Args[3],
                                             F.Args[4], F.Args[5]);
  if (R == nullptr) return nullptr;
  if (F.Guid != nullptr) {
    R->HasGuid = true;
    R->Guid = *F.Guid;
  }
  if (F.HasIn) R->In = F.In;
  if (F.Data != nullptr) {
    R->DataLength = F.DataLength < harness::CallDataCapacity ? F.DataLength : harness::CallDataCapacity;
    for (UINTN I = 0; I < R->DataLength; ++I) R->Data[I] = static_cast<const UINT8 *>(F.Data)[I];
  }
  return R;
}

bool InjectedFault(VOID *Record, report::MemberId Member, EFI_STATUS *Status) {
  return harness::InjectedProvidedCall(static_cast<CallRecord *>(Record), Member, Status);
}

VOID RecordOutput(VOID *Record, UINT64 Value) {
  if (Record != nullptr) static_cast<CallRecord *>(Record)->Out = Value;
}

VOID FinishCall(VOID *Record, EFI_STATUS Status, bool Injected) {
  harness::FinishProvidedCall(static_cast<CallRecord *>(Record), Status, Injected);
}

VOID *AllocateFirmwarePages(EFI_MEMORY_TYPE Type, UINTN Bytes, UINT64 MaxAddress) {
  EFI_PHYSICAL_ADDRESS Address = MaxAddress;
  if (EFI_ERROR(harness::Boot->AllocatePages(AllocateMaxAddress, Type, (Bytes + EFI_PAGE_SIZE - 1) / EFI_PAGE_SIZE,
                                             &Address))) {
    return nullptr;
  }
  return reinterpret_cast<VOID *>(Address);
}

VOID *AllocateBoardMemory(UINTN Bytes) {
  UINT8 *P = nullptr;
  if (EFI_ERROR(harness::Boot->AllocatePool(EfiBootServicesData, Bytes == 0 ? 1 : Bytes, reinterpret_cast<VOID **>(&P)))) {
    return nullptr;
  }
  for (UINTN I = 0; I < Bytes; ++I) P[I] = 0;
  return P;
}

VOID SetFSegmentWritable(bool Writable) { harness::SetPam0(Writable ? harness::Pam0ReadWrite : harness::Pam0ReadOnly); }

EFI_STATUS InstallInterface(EFI_HANDLE *Handle, const EFI_GUID &Protocol, VOID *Interface) {
  return harness::Boot->InstallMultipleProtocolInterfaces(Handle, &Protocol, Interface, nullptr);
}

EFI_STATUS ReinstallInterface(EFI_HANDLE Handle, const EFI_GUID &Protocol, VOID *Interface) {
  return harness::Boot->ReinstallProtocolInterface(Handle, &Protocol, Interface, Interface);
}

EFI_STATUS CreateGroupEvent(EFI_TPL Tpl, EFI_EVENT_NOTIFY Notify, VOID *Context, const EFI_GUID &Group,
                            EFI_EVENT *Event) {
  return harness::Boot->CreateEventEx(EVT_NOTIFY_SIGNAL, Tpl, Notify, Context, &Group, Event);
}

VOID RunFromCallbackNotification(VOID (*Work)()) {
  EFI_EVENT Event = nullptr;
  if (EFI_ERROR(harness::Boot->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, harness::RunWork,
                                           reinterpret_cast<VOID *>(Work), &Event))) {
    return;
  }
  // Not closed: at a step's raised TPL the notification runs only when the step lowers it again,
  // and closing the event would drop it.
  (void)harness::Boot->SignalEvent(Event);
}

EFI_TPL CurrentTpl() {
  EFI_TPL Now = harness::Boot->RaiseTPL(TPL_HIGH_LEVEL);
  harness::Boot->RestoreTPL(Now);
  return Now;
}

const char *CurrentStep() { return harness::StepName; }

EFI_HANDLE PciFunctionHandle(const PciAddress &At) {
  harness::PciFunction *F = harness::FunctionAt({At.Bus, At.Device, At.Function});
  return F == nullptr ? nullptr : F->Handle;
}

EFI_PCI_IO_PROTOCOL *PciIoOf(const PciAddress &At) {
  harness::PciFunction *F = harness::FunctionAt({At.Bus, At.Device, At.Function});
  return F == nullptr ? nullptr : reinterpret_cast<EFI_PCI_IO_PROTOCOL *>(F->PciIo);
}

VOID UncalledMember(const char *Kind, const char *Interface, UINTN Which, const VOID *Caller) {
  if (Kind[0] != 'p') ++harness::Uncalled;  // the platform services count their own
  CallRecord *R = harness::BeginProvidedCall(harness::Service::UnexpectedMember, Caller, 0);
  harness::FinishProvidedCall(R, EFI_UNSUPPORTED);
}

}  // namespace models::env
