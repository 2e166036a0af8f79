// In-place wrappers of the boot services, runtime services and OVMF's PCD_PROTOCOL.Get64.
// Only calls whose return address lies inside the driver's loaded image are recorded (and only
// those are subject to injected faults); every other caller is forwarded untouched.
#include "qemu/firmware/service_wrappers.h"

#include <stdarg.h>

#include "driver/platform/pcd_protocol.h"
#include "qemu/firmware/port_io.h"
#include "qemu/firmware/recorder.h"

namespace fwside {
namespace {

// The firmware's own entries, saved before patching.
EFI_BOOT_SERVICES Original;
EFI_RUNTIME_SERVICES OriginalRuntime;
UINT64(EFIAPI *OriginalGet64)(UINTN TokenNumber);
EFI_BOOT_SERVICES *Boot;

// A notification the driver armed: the recorder's trampoline is registered in its place, with
// this record as context, and calls the driver's function with the driver's own context.
struct NotifyThunk {
  EFI_EVENT_NOTIFY Function;
  VOID *Context;
  UINTN EventIndex;
};
NotifyThunk Thunks[32];
UINTN ThunkCount;

bool FromDriver(const VOID *ReturnAddress) { return InDriverImage(reinterpret_cast<UINT64>(ReturnAddress)); }

// Starts the record of one driver call, or returns null when the record is full.
ObservedCall *Begin(MemberId Which, UINTN ArgCount, UINT64 A0 = 0, UINT64 A1 = 0, UINT64 A2 = 0, UINT64 A3 = 0,
                    UINT64 A4 = 0, UINT64 A5 = 0) {
  const UINT64 Args[] = {A0, A1, A2, A3, A4, A5};
  return BeginCall(Which, ArgCount, Args);
}

UINT64 U(const VOID *P) { return reinterpret_cast<UINT64>(P); }

// Runs EFI_STATUS-returning service F unless a fault is injected; records the status.
template <typename Forward>
EFI_STATUS Run(ObservedCall *R, MemberId Which, Forward F) {
  EFI_STATUS Status;
  if (InjectedFault(R, Which, &Status)) {
    FinishCall(R, Status, true);
    return Status;
  }
  Status = F();
  FinishCall(R, Status);
  return Status;
}

VOID EFIAPI NotifyTrampoline(EFI_EVENT Event, VOID *Context) {
  auto *T = static_cast<NotifyThunk *>(Context);
  EFI_TPL Tpl = Original.RaiseTPL(TPL_HIGH_LEVEL);
  Original.RestoreTPL(Tpl);
  NoteNotificationRun(T->EventIndex, Tpl);
  report::CodeContext SavedContext = Recorder.Context;
  UINTN SavedEvent = Recorder.ContextEvent;
  Recorder.Context = report::CodeContext::Notification;
  Recorder.ContextEvent = T->EventIndex;
  T->Function(Event, T->Context);
  Recorder.Context = SavedContext;
  Recorder.ContextEvent = SavedEvent;
}

// Creates an event for the driver with the trampoline in place of its notification function.
template <typename Create>
EFI_STATUS CreateThroughThunk(ObservedCall *R, MemberId Which, UINT32 Type, EFI_TPL Tpl, EFI_EVENT_NOTIFY Notify,
                              VOID *Context, const EFI_GUID *Group, EFI_EVENT *Event, Create F) {
  EFI_STATUS Status;
  if (InjectedFault(R, Which, &Status)) {
    FinishCall(R, Status, true);
    return Status;
  }
  NotifyThunk *T = nullptr;
  if (Notify != nullptr && ThunkCount < sizeof Thunks / sizeof Thunks[0] && Recorder.EventCount < EventCapacity) {
    T = &Thunks[ThunkCount++];
    *T = {Notify, Context, Recorder.EventCount};
  }
  Status = T != nullptr ? F(NotifyTrampoline, T) : F(Notify, Context);
  FinishCall(R, Status);
  if (R != nullptr && Event != nullptr && !EFI_ERROR(Status)) {
    R->Out = U(*Event);
  }
  if (T != nullptr) {
    if (EFI_ERROR(Status)) {
      --ThunkCount;
    } else {
      (void)NoteEvent(*Event, Type, Tpl, U(reinterpret_cast<const VOID *>(Notify)), Group);
    }
  }
  return Status;
}

// ---- Boot services -------------------------------------------------------------------------

EFI_STATUS EFIAPI WrapLocateProtocol(const EFI_GUID *Protocol, VOID *Registration, VOID **Interface) {
  if (!FromDriver(__builtin_return_address(0))) {
    return Original.LocateProtocol(Protocol, Registration, Interface);
  }
  ObservedCall *R = Begin(MemberId::LocateProtocol, 3, U(Protocol), U(Registration), U(Interface));
  KeepGuid(R, Protocol);
  EFI_STATUS S = Run(R, MemberId::LocateProtocol, [&] { return Original.LocateProtocol(Protocol, Registration, Interface); });
  if (R != nullptr && Interface != nullptr && !EFI_ERROR(S)) {
    R->Out = U(*Interface);
  }
  return S;
}

EFI_STATUS EFIAPI WrapHandleProtocol(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID **Interface) {
  if (!FromDriver(__builtin_return_address(0))) {
    return Original.HandleProtocol(Handle, Protocol, Interface);
  }
  ObservedCall *R = Begin(MemberId::HandleProtocol, 3, U(Handle), U(Protocol), U(Interface));
  KeepGuid(R, Protocol);
  EFI_STATUS S = Run(R, MemberId::HandleProtocol, [&] { return Original.HandleProtocol(Handle, Protocol, Interface); });
  if (R != nullptr && Interface != nullptr && !EFI_ERROR(S)) {
    R->Out = U(*Interface);
  }
  return S;
}

EFI_STATUS EFIAPI WrapLocateHandle(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID *Protocol, VOID *SearchKey,
                                   UINTN *BufferSize, EFI_HANDLE *Buffer) {
  if (!FromDriver(__builtin_return_address(0))) {
    return Original.LocateHandle(SearchType, Protocol, SearchKey, BufferSize, Buffer);
  }
  ObservedCall *R = Begin(MemberId::LocateHandle, 5, SearchType, U(Protocol), U(SearchKey), U(BufferSize), U(Buffer));
  KeepGuid(R, Protocol);
  if (R != nullptr && BufferSize != nullptr) {
    R->In = *BufferSize;
  }
  EFI_STATUS S = Run(R, MemberId::LocateHandle,
                     [&] { return Original.LocateHandle(SearchType, Protocol, SearchKey, BufferSize, Buffer); });
  if (R != nullptr && BufferSize != nullptr) {
    R->Out = *BufferSize;
  }
  return S;
}

EFI_STATUS EFIAPI WrapCreateEvent(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction, VOID *NotifyContext,
                                  EFI_EVENT *Event) {
  if (!FromDriver(__builtin_return_address(0))) {
    return Original.CreateEvent(Type, NotifyTpl, NotifyFunction, NotifyContext, Event);
  }
  ObservedCall *R = Begin(MemberId::CreateEvent, 5, Type, NotifyTpl, U(reinterpret_cast<const VOID *>(NotifyFunction)),
                        U(NotifyContext), U(Event));
  return CreateThroughThunk(R, MemberId::CreateEvent, Type, NotifyTpl, NotifyFunction, NotifyContext, nullptr, Event,
                            [&](EFI_EVENT_NOTIFY F, VOID *C) { return Original.CreateEvent(Type, NotifyTpl, F, C, Event); });
}

EFI_STATUS EFIAPI WrapCreateEventEx(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction,
                                    const VOID *NotifyContext, const EFI_GUID *EventGroup, EFI_EVENT *Event) {
  if (!FromDriver(__builtin_return_address(0))) {
    return Original.CreateEventEx(Type, NotifyTpl, NotifyFunction, NotifyContext, EventGroup, Event);
  }
  ObservedCall *R = Begin(MemberId::CreateEventEx, 6, Type, NotifyTpl, U(reinterpret_cast<const VOID *>(NotifyFunction)),
                        U(NotifyContext), U(EventGroup), U(Event));
  KeepGuid(R, EventGroup);
  return CreateThroughThunk(R, MemberId::CreateEventEx, Type, NotifyTpl, NotifyFunction, const_cast<VOID *>(NotifyContext),
                            EventGroup, Event, [&](EFI_EVENT_NOTIFY F, VOID *C) {
                              return Original.CreateEventEx(Type, NotifyTpl, F, C, EventGroup, Event);
                            });
}

EFI_STATUS EFIAPI WrapRegisterProtocolNotify(const EFI_GUID *Protocol, EFI_EVENT Event, VOID **Registration) {
  if (!FromDriver(__builtin_return_address(0))) {
    return Original.RegisterProtocolNotify(Protocol, Event, Registration);
  }
  ObservedCall *R = Begin(MemberId::RegisterProtocolNotify, 3, U(Protocol), U(Event), U(Registration));
  KeepGuid(R, Protocol);
  EFI_STATUS S = Run(R, MemberId::RegisterProtocolNotify,
                     [&] { return Original.RegisterProtocolNotify(Protocol, Event, Registration); });
  if (R != nullptr && Registration != nullptr && !EFI_ERROR(S)) {
    R->Out = U(*Registration);
  }
  return S;
}

EFI_STATUS EFIAPI WrapSignalEvent(EFI_EVENT Event) {
  if (!FromDriver(__builtin_return_address(0))) {
    return Original.SignalEvent(Event);
  }
  ObservedCall *R = Begin(MemberId::SignalEvent, 1, U(Event));
  return Run(R, MemberId::SignalEvent, [&] { return Original.SignalEvent(Event); });
}

EFI_STATUS EFIAPI WrapCloseEvent(EFI_EVENT Event) {
  if (!FromDriver(__builtin_return_address(0))) {
    return Original.CloseEvent(Event);
  }
  ObservedCall *R = Begin(MemberId::CloseEvent, 1, U(Event));
  return Run(R, MemberId::CloseEvent, [&] { return Original.CloseEvent(Event); });
}

// Up to this many GUID/interface pairs are forwarded; the driver passes one.
constexpr UINTN InstallPairCapacity = 8;

EFI_STATUS EFIAPI WrapInstallMultipleProtocolInterfaces(EFI_HANDLE *Handle, ...) {
  VOID *Pairs[2 * InstallPairCapacity] = {};
  va_list Args;
  va_start(Args, Handle);
  UINTN Count = 0;
  while (Count < InstallPairCapacity) {
    VOID *Guid = va_arg(Args, VOID *);
    if (Guid == nullptr) {
      break;
    }
    Pairs[2 * Count] = Guid;
    Pairs[2 * Count + 1] = va_arg(Args, VOID *);
    ++Count;
  }
  va_end(Args);
  auto Forward = [&] {
    // The list ends at the first null GUID, so the unused trailing pairs are never read.
    return Original.InstallMultipleProtocolInterfaces(Handle, Pairs[0], Pairs[1], Pairs[2], Pairs[3], Pairs[4],
                                                      Pairs[5], Pairs[6], Pairs[7], Pairs[8], Pairs[9], Pairs[10],
                                                      Pairs[11], Pairs[12], Pairs[13], Pairs[14], Pairs[15], nullptr);
  };
  if (!FromDriver(__builtin_return_address(0))) {
    return Forward();
  }
  ObservedCall *R = Begin(MemberId::InstallMultipleProtocolInterfaces, 2 * Count + 2, U(Handle), U(Pairs[0]), U(Pairs[1]),
                        U(Pairs[2]), U(Pairs[3]), U(Pairs[4]));
  if (R != nullptr) {
    if (Count < 2) {
      R->Args[2 * Count + 1] = 0;  // the terminating null, as passed
    }
    if (Handle != nullptr) {
      R->In = U(*Handle);
    }
  }
  KeepGuid(R, static_cast<const EFI_GUID *>(Pairs[0]));
  EFI_STATUS S = Run(R, MemberId::InstallMultipleProtocolInterfaces, Forward);
  if (R != nullptr && Handle != nullptr) {
    R->Out = U(*Handle);
  }
  return S;
}

EFI_STATUS EFIAPI WrapInstallConfigurationTable(const EFI_GUID *Guid, VOID *Table) {
  if (!FromDriver(__builtin_return_address(0))) {
    return Original.InstallConfigurationTable(Guid, Table);
  }
  ObservedCall *R = Begin(MemberId::InstallConfigurationTable, 2, U(Guid), U(Table));
  KeepGuid(R, Guid);
  return Run(R, MemberId::InstallConfigurationTable, [&] { return Original.InstallConfigurationTable(Guid, Table); });
}

EFI_STATUS EFIAPI WrapConnectController(EFI_HANDLE ControllerHandle, EFI_HANDLE *DriverImageHandle,
                                        EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath, BOOLEAN Recursive) {
  if (!FromDriver(__builtin_return_address(0))) {
    return Original.ConnectController(ControllerHandle, DriverImageHandle, RemainingDevicePath, Recursive);
  }
  ObservedCall *R = Begin(MemberId::ConnectController, 4, U(ControllerHandle), U(DriverImageHandle),
                        U(RemainingDevicePath), Recursive);
  return Run(R, MemberId::ConnectController, [&] {
    return Original.ConnectController(ControllerHandle, DriverImageHandle, RemainingDevicePath, Recursive);
  });
}

EFI_STATUS EFIAPI WrapAllocatePool(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID **Buffer) {
  if (!FromDriver(__builtin_return_address(0))) {
    return Original.AllocatePool(PoolType, Size, Buffer);
  }
  ObservedCall *R = Begin(MemberId::AllocatePool, 3, PoolType, Size, U(Buffer));
  EFI_STATUS S = Run(R, MemberId::AllocatePool, [&] { return Original.AllocatePool(PoolType, Size, Buffer); });
  if (R != nullptr && Buffer != nullptr && !EFI_ERROR(S)) {
    R->Out = U(*Buffer);
  }
  return S;
}

EFI_STATUS EFIAPI WrapFreePool(VOID *Buffer) {
  if (!FromDriver(__builtin_return_address(0))) {
    return Original.FreePool(Buffer);
  }
  ObservedCall *R = Begin(MemberId::FreePool, 1, U(Buffer));
  return Run(R, MemberId::FreePool, [&] { return Original.FreePool(Buffer); });
}

EFI_STATUS EFIAPI WrapAllocatePages(EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType, UINTN Pages,
                                    EFI_PHYSICAL_ADDRESS *Memory) {
  if (!FromDriver(__builtin_return_address(0))) {
    return Original.AllocatePages(Type, MemoryType, Pages, Memory);
  }
  ObservedCall *R = Begin(MemberId::AllocatePages, 4, Type, MemoryType, Pages, U(Memory));
  if (R != nullptr && Memory != nullptr) {
    R->In = *Memory;
  }
  EFI_STATUS S = Run(R, MemberId::AllocatePages, [&] { return Original.AllocatePages(Type, MemoryType, Pages, Memory); });
  if (R != nullptr && Memory != nullptr) {
    R->Out = *Memory;
  }
  return S;
}

VOID EFIAPI WrapSetMem(VOID *Buffer, UINTN Size, UINT8 Value) {
  if (FromDriver(__builtin_return_address(0))) {
    (void)Begin(MemberId::SetMem, 3, U(Buffer), Size, Value);
  }
  Original.SetMem(Buffer, Size, Value);
}

VOID EFIAPI WrapCopyMem(VOID *Destination, VOID *Source, UINTN Length) {
  if (FromDriver(__builtin_return_address(0))) {
    (void)Begin(MemberId::CopyMem, 3, U(Destination), U(Source), Length);
  }
  Original.CopyMem(Destination, Source, Length);
}

EFI_STATUS EFIAPI WrapStall(UINTN Microseconds) {
  if (!FromDriver(__builtin_return_address(0))) {
    return Original.Stall(Microseconds);
  }
  ObservedCall *R = Begin(MemberId::Stall, 1, Microseconds);
  return Run(R, MemberId::Stall, [&] { return Original.Stall(Microseconds); });
}

EFI_TPL EFIAPI WrapRaiseTPL(EFI_TPL NewTpl) {
  ObservedCall *R = FromDriver(__builtin_return_address(0)) ? Begin(MemberId::RaiseTPL, 1, NewTpl) : nullptr;
  EFI_TPL Old = Original.RaiseTPL(NewTpl);
  if (R != nullptr) {
    R->Out = Old;
  }
  return Old;
}

VOID EFIAPI WrapRestoreTPL(EFI_TPL OldTpl) {
  if (FromDriver(__builtin_return_address(0))) {
    (void)Begin(MemberId::RestoreTPL, 1, OldTpl);
  }
  Original.RestoreTPL(OldTpl);
}

// ---- Runtime services ----------------------------------------------------------------------

EFI_STATUS EFIAPI WrapGetVariable(const CHAR16 *VariableName, const EFI_GUID *VendorGuid, UINT32 *Attributes,
                                  UINTN *DataSize, VOID *Data) {
  if (!FromDriver(__builtin_return_address(0))) {
    return OriginalRuntime.GetVariable(VariableName, VendorGuid, Attributes, DataSize, Data);
  }
  ObservedCall *R = Begin(MemberId::GetVariable, 5, U(VariableName), U(VendorGuid), U(Attributes), U(DataSize), U(Data));
  KeepGuid(R, VendorGuid);
  KeepName(R, VariableName);
  if (R != nullptr && DataSize != nullptr) {
    R->In = *DataSize;
  }
  EFI_STATUS S = Run(R, MemberId::GetVariable,
                     [&] { return OriginalRuntime.GetVariable(VariableName, VendorGuid, Attributes, DataSize, Data); });
  if (R != nullptr && DataSize != nullptr) {
    R->Out = *DataSize;
  }
  return S;
}

EFI_STATUS EFIAPI WrapSetVariable(const CHAR16 *VariableName, const EFI_GUID *VendorGuid, UINT32 Attributes,
                                  UINTN DataSize, const VOID *Data) {
  if (!FromDriver(__builtin_return_address(0))) {
    return OriginalRuntime.SetVariable(VariableName, VendorGuid, Attributes, DataSize, Data);
  }
  ObservedCall *R = Begin(MemberId::SetVariable, 5, U(VariableName), U(VendorGuid), Attributes, DataSize, U(Data));
  KeepGuid(R, VendorGuid);
  KeepName(R, VariableName);
  KeepData(R, Data, DataSize);
  return Run(R, MemberId::SetVariable,
             [&] { return OriginalRuntime.SetVariable(VariableName, VendorGuid, Attributes, DataSize, Data); });
}

// ---- PCD_PROTOCOL.Get64 ----------------------------------------------------------------------

UINT64 EFIAPI WrapGet64(UINTN TokenNumber) {
  if (!FromDriver(__builtin_return_address(0))) {
    return OriginalGet64(TokenNumber);
  }
  ObservedCall *R = Begin(MemberId::PcdGet64, 1, TokenNumber);
  UINT64 Value = TokenNumber == PciExpressBaseToken ? Recorder.EcamBase : OriginalGet64(TokenNumber);
  if (R != nullptr) {
    R->Out = Value;
  }
  return Value;
}

VOID RecomputeCrc(EFI_TABLE_HEADER *Header) {
  UINT32 Crc = 0;
  Header->CRC32 = 0;
  (void)Original.CalculateCrc32(Header, Header->HeaderSize, &Crc);
  Header->CRC32 = Crc;
}

}  // namespace

EFI_STATUS InstallRecorder(EFI_SYSTEM_TABLE *SystemTable) {
  Boot = SystemTable->BootServices;
  EFI_RUNTIME_SERVICES *Runtime = SystemTable->RuntimeServices;
  Original = *Boot;
  OriginalRuntime = *Runtime;

  PCD_PROTOCOL *Pcd = nullptr;
  EFI_STATUS PcdStatus = Boot->LocateProtocol(&PcdProtocolGuid, nullptr, reinterpret_cast<VOID **>(&Pcd));

  EFI_TPL OldTpl = Boot->RaiseTPL(TPL_HIGH_LEVEL);
  UINT64 Cr0 = DisableWriteProtect();
  Boot->RaiseTPL = WrapRaiseTPL;
  Boot->RestoreTPL = WrapRestoreTPL;
  Boot->LocateProtocol = WrapLocateProtocol;
  Boot->HandleProtocol = WrapHandleProtocol;
  Boot->LocateHandle = WrapLocateHandle;
  Boot->CreateEvent = WrapCreateEvent;
  Boot->CreateEventEx = WrapCreateEventEx;
  Boot->RegisterProtocolNotify = WrapRegisterProtocolNotify;
  Boot->SignalEvent = WrapSignalEvent;
  Boot->CloseEvent = WrapCloseEvent;
  Boot->InstallMultipleProtocolInterfaces = WrapInstallMultipleProtocolInterfaces;
  Boot->InstallConfigurationTable = WrapInstallConfigurationTable;
  Boot->AllocatePool = WrapAllocatePool;
  Boot->ConnectController = WrapConnectController;
  Boot->FreePool = WrapFreePool;
  Boot->AllocatePages = WrapAllocatePages;
  Boot->SetMem = WrapSetMem;
  Boot->CopyMem = WrapCopyMem;
  Boot->Stall = WrapStall;
  Runtime->GetVariable = WrapGetVariable;
  Runtime->SetVariable = WrapSetVariable;
  if (!EFI_ERROR(PcdStatus) && Pcd != nullptr) {
    OriginalGet64 = Pcd->Get64;
    Pcd->Get64 = WrapGet64;
    Recorder.PcdWrapped = true;
  }
  // UEFI 2.10, 4.2: the header's CRC32 covers the whole table with the CRC32 field taken as 0.
  RecomputeCrc(&Boot->Hdr);
  RecomputeCrc(&Runtime->Hdr);
  RestoreCr0(Cr0);
  Original.RestoreTPL(OldTpl);
  return PcdStatus;
}

}  // namespace fwside
