// The board models' environment inside real firmware: a member call is a record of the
// recorder (kept for calls from the driver's image only) and a fault of the board's fault lines;
// interfaces are installed with the firmware's own boot services.
#include "qemu/firmware/model_env.h"

#include "models/board_env.h"
#include "qemu/firmware/config_access.h"
#include "qemu/firmware/pci_functions.h"
#include "qemu/firmware/recorder.h"

namespace fwside {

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

}  // namespace fwside

namespace models::env {

using fwside::ObservedCall;

BoardModels &Models() { return fwside::Models; }

VOID *BeginCall(const MemberCallFacts &F) {
  ObservedCall *R = fwside::BeginProvidedCall(F.Member, F.Caller, F.ArgCount, F.Args[0], F.Args[1], F.Args[2],
                                              F.Args[3], F.Args[4], F.Args[5]);
  fwside::KeepGuid(R, F.Guid);
  if (R != nullptr && F.HasIn) R->In = F.In;
  fwside::KeepData(R, F.Data, F.DataLength);
  return R;
}

bool InjectedFault(VOID *Record, report::MemberId Member, EFI_STATUS *Status) {
  return fwside::InjectedFault(static_cast<ObservedCall *>(Record), Member, Status);
}

VOID RecordOutput(VOID *Record, UINT64 Value) {
  if (Record != nullptr) static_cast<ObservedCall *>(Record)->Out = Value;
}

VOID FinishCall(VOID *Record, EFI_STATUS Status, bool Injected) {
  fwside::FinishCall(static_cast<ObservedCall *>(Record), Status, Injected);
}

VOID *AllocateFirmwarePages(EFI_MEMORY_TYPE Type, UINTN Bytes, UINT64 MaxAddress) {
  EFI_PHYSICAL_ADDRESS Address = MaxAddress;
  if (EFI_ERROR(fwside::Boot->AllocatePages(AllocateMaxAddress, Type, (Bytes + EFI_PAGE_SIZE - 1) / EFI_PAGE_SIZE,
                                             &Address))) {
    return nullptr;
  }
  return reinterpret_cast<VOID *>(Address);
}

VOID *AllocateBoardMemory(UINTN Bytes) {
  UINT8 *P = nullptr;
  if (EFI_ERROR(fwside::Boot->AllocatePool(EfiBootServicesData, Bytes == 0 ? 1 : Bytes, reinterpret_cast<VOID **>(&P)))) {
    return nullptr;
  }
  for (UINTN I = 0; I < Bytes; ++I) P[I] = 0;
  return P;
}

VOID SetFSegmentWritable(bool Writable) { fwside::SetPam0(Writable ? fwside::Pam0ReadWrite : fwside::Pam0ReadOnly); }

EFI_STATUS InstallInterface(EFI_HANDLE *Handle, const EFI_GUID &Protocol, VOID *Interface) {
  return fwside::Boot->InstallMultipleProtocolInterfaces(Handle, &Protocol, Interface, nullptr);
}

EFI_STATUS ReinstallInterface(EFI_HANDLE Handle, const EFI_GUID &Protocol, VOID *Interface) {
  return fwside::Boot->ReinstallProtocolInterface(Handle, &Protocol, Interface, Interface);
}

EFI_STATUS CreateGroupEvent(EFI_TPL Tpl, EFI_EVENT_NOTIFY Notify, VOID *Context, const EFI_GUID &Group,
                            EFI_EVENT *Event) {
  return fwside::Boot->CreateEventEx(EVT_NOTIFY_SIGNAL, Tpl, Notify, Context, &Group, Event);
}

VOID RunFromCallbackNotification(VOID (*Work)()) {
  EFI_EVENT Event = nullptr;
  if (EFI_ERROR(fwside::Boot->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, fwside::RunWork,
                                           reinterpret_cast<VOID *>(Work), &Event))) {
    return;
  }
  // Not closed: at a step's raised TPL the notification runs only when the step lowers it again,
  // and closing the event would drop it.
  (void)fwside::Boot->SignalEvent(Event);
}

EFI_TPL CurrentTpl() {
  EFI_TPL Now = fwside::Boot->RaiseTPL(TPL_HIGH_LEVEL);
  fwside::Boot->RestoreTPL(Now);
  return Now;
}

const char *CurrentStep() { return fwside::StepName; }

EFI_HANDLE PciFunctionHandle(const PciAddress &At) {
  fwside::PciFunction *F = fwside::FunctionAt({At.Bus, At.Device, At.Function});
  return F == nullptr ? nullptr : F->Handle;
}

EFI_PCI_IO_PROTOCOL *PciIoOf(const PciAddress &At) {
  fwside::PciFunction *F = fwside::FunctionAt({At.Bus, At.Device, At.Function});
  return F == nullptr ? nullptr : reinterpret_cast<EFI_PCI_IO_PROTOCOL *>(F->PciIo);
}

VOID UncalledMember(const char *Kind, const char *Interface, UINTN Which, const VOID *Caller) {
  if (Kind[0] != 'p') ++fwside::Uncalled;  // the platform services count their own
  ObservedCall *R = fwside::BeginProvidedCall(fwside::MemberId::UnexpectedMember, Caller, 0);
  fwside::FinishCall(R, EFI_UNSUPPORTED);
}

}  // namespace models::env
