// The boot and runtime service tables handed to the driver. Each member is an EFIAPI thunk that
// records the call in the trace, applies fault injection (an injected status is returned without
// performing the call), and forwards to the active firmware.
#include <cstdarg>
#include <vector>

#include "sim/efi_names.h"
#include "report/members.h"
#include "sim/firmware/firmware.h"

namespace sim {

namespace {

using report::MemberId;

// Pointers are traced as plain numbers, so a record keeps the address without depending on what it
// points to later.
uint64_t Raw(const void *P) { return reinterpret_cast<uint64_t>(P); }

std::string GuidArg(const EFI_GUID *G) { return G == nullptr ? "NULL" : GuidName(*G); }

// The quotes tell a variable that is really named NULL from a null pointer.
std::string NameArg(const CHAR16 *N) { return N == nullptr ? "NULL" : "\"" + Narrow(N) + "\""; }

// Records a call, applies fault injection, runs Body unless a fault fires, and stores the status.
// What a call passed by reference, copied while the caller's buffers still hold it.
struct CallCopies {
  // Owned bytes, moved into the trace record.
  std::vector<uint8_t> Data;
  // Text and Guid are only borrowed; Serve copies what they point to before it runs the call, and
  // null means there is nothing to copy.
  const CHAR16 *Text = nullptr;
  const EFI_GUID *Guid = nullptr;
};

template <typename Body>
EFI_STATUS Serve(MemberId Member, std::vector<uint64_t> Args, std::string Detail, Body &&Run,
                 CallCopies Copies = {}) {
  Firmware &F = ActiveFirmware();
  const char *Name = report::MemberName(Member);
  TraceRecord R;
  R.Name = Name;
  R.Data = std::move(Copies.Data);
  R.Text = Copies.Text == nullptr ? "" : Narrow(Copies.Text);
  if (Copies.Guid != nullptr) {
    R.Guid = *Copies.Guid;
  }
  R.Args = std::move(Args);
  R.Detail = std::move(Detail);
  R.Context = F.CodeContext;
  size_t Index = F.Log.Add(std::move(R));
  EFI_STATUS Status;
  bool Injected = false;
  if (auto Fault = F.Faults.Next(Name)) {
    Status = *Fault;
    Injected = true;
  } else {
    Status = Run(F);
  }
  F.Log.At(Index).Status = Status;
  F.Log.At(Index).Injected = Injected;
  return Status;
}

// Services without a status are traced but cannot be failed.
template <typename Body> void ServeVoid(MemberId Member, std::vector<uint64_t> Args, std::string Detail, Body &&Run) {
  Firmware &F = ActiveFirmware();
  TraceRecord R;
  R.Name = report::MemberName(Member);
  R.Args = std::move(Args);
  R.Detail = std::move(Detail);
  R.Context = F.CodeContext;
  F.Log.Add(std::move(R));
  Run(F);
}

EFI_TPL EFIAPI RaiseTplThunk(EFI_TPL NewTpl) {
  Firmware &F = ActiveFirmware();
  EFI_TPL Old = 0;
  ServeVoid(MemberId::RaiseTPL, {NewTpl}, std::to_string(NewTpl), [&](Firmware &Fw) { Old = Fw.RaiseTpl(NewTpl); });
  (void)F;
  return Old;
}

VOID EFIAPI RestoreTplThunk(EFI_TPL OldTpl) {
  ServeVoid(MemberId::RestoreTPL, {OldTpl}, std::to_string(OldTpl), [&](Firmware &F) { F.RestoreTpl(OldTpl); });
}

EFI_STATUS EFIAPI AllocatePagesThunk(EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType, UINTN Pages,
                                     EFI_PHYSICAL_ADDRESS *Memory) {
  uint64_t In = Memory == nullptr ? 0 : *Memory;
  return Serve(MemberId::AllocatePages, {Type, MemoryType, Pages, Raw(Memory), In},
               std::to_string(Type) + ", " + std::to_string(MemoryType) + ", " + std::to_string(Pages) +
                   ", *Memory=" + HexValue(In),
               [&](Firmware &F) { return F.AllocatePages(Type, MemoryType, Pages, Memory); });
}

EFI_STATUS EFIAPI FreePagesThunk(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages) {
  return Serve(MemberId::FreePages, {Memory, Pages}, HexValue(Memory) + ", " + std::to_string(Pages),
               [&](Firmware &F) { return F.FreePages(Memory, Pages); });
}

EFI_STATUS EFIAPI GetMemoryMapThunk(UINTN *, EFI_MEMORY_DESCRIPTOR *, UINTN *, UINTN *, UINT32 *) {
  return Serve(MemberId::GetMemoryMap, {}, "", [&](Firmware &) { return EFI_UNSUPPORTED; });
}

EFI_STATUS EFIAPI AllocatePoolThunk(EFI_MEMORY_TYPE Type, UINTN Size, VOID **Buffer) {
  return Serve(MemberId::AllocatePool, {Type, Size, Raw(Buffer)}, std::to_string(Type) + ", " + std::to_string(Size),
               [&](Firmware &F) { return F.AllocatePool(Type, Size, Buffer); });
}

EFI_STATUS EFIAPI FreePoolThunk(VOID *Buffer) {
  return Serve(MemberId::FreePool, {Raw(Buffer)}, HexValue(Raw(Buffer)), [&](Firmware &F) { return F.FreePool(Buffer); });
}

EFI_STATUS EFIAPI CreateEventThunk(UINT32 Type, EFI_TPL Tpl, EFI_EVENT_NOTIFY Notify, VOID *Context,
                                   EFI_EVENT *Event) {
  return Serve(MemberId::CreateEvent, {Type, Tpl, Raw(reinterpret_cast<void *>(Notify)), Raw(Context), Raw(Event)},
               HexValue(Type) + ", " + std::to_string(Tpl),
               [&](Firmware &F) { return F.CreateEvent(Type, Tpl, Notify, Context, nullptr, Event); });
}

EFI_STATUS EFIAPI CreateEventExThunk(UINT32 Type, EFI_TPL Tpl, EFI_EVENT_NOTIFY Notify, const VOID *Context,
                                     const EFI_GUID *Group, EFI_EVENT *Event) {
  return Serve(MemberId::CreateEventEx,
               {Type, Tpl, Raw(reinterpret_cast<void *>(Notify)), Raw(Context), Raw(Group), Raw(Event)},
               HexValue(Type) + ", " + std::to_string(Tpl) + ", group " + GuidArg(Group), [&](Firmware &F) {
                 return F.CreateEvent(Type, Tpl, Notify, const_cast<VOID *>(Context), Group, Event);
               },
               {{}, nullptr, Group});
}

EFI_STATUS EFIAPI SetTimerThunk(EFI_EVENT, EFI_TIMER_DELAY, UINT64) {
  return Serve(MemberId::SetTimer, {}, "", [](Firmware &) { return EFI_UNSUPPORTED; });
}

EFI_STATUS EFIAPI WaitForEventThunk(UINTN, EFI_EVENT *, UINTN *) {
  return Serve(MemberId::WaitForEvent, {}, "", [](Firmware &) { return EFI_UNSUPPORTED; });
}

EFI_STATUS EFIAPI SignalEventThunk(EFI_EVENT Event) {
  return Serve(MemberId::SignalEvent, {Raw(Event)}, "", [&](Firmware &F) { return F.SignalEvent(Event); });
}

EFI_STATUS EFIAPI CloseEventThunk(EFI_EVENT Event) {
  return Serve(MemberId::CloseEvent, {Raw(Event)}, "", [&](Firmware &F) { return F.CloseEvent(Event); });
}

EFI_STATUS EFIAPI CheckEventThunk(EFI_EVENT) {
  return Serve(MemberId::CheckEvent, {}, "", [](Firmware &) { return EFI_UNSUPPORTED; });
}

EFI_STATUS EFIAPI InstallProtocolInterfaceThunk(EFI_HANDLE *Handle, const EFI_GUID *Protocol, EFI_INTERFACE_TYPE Type,
                                                VOID *Interface) {
  return Serve(MemberId::InstallProtocolInterface, {Raw(Handle), Raw(Protocol), Type, Raw(Interface)}, GuidArg(Protocol),
               [&](Firmware &F) {
                 return Protocol == nullptr || Type != EFI_NATIVE_INTERFACE
                            ? EFI_INVALID_PARAMETER
                            : F.InstallProtocolInterface(Handle, *Protocol, Interface);
               });
}

EFI_STATUS EFIAPI ReinstallProtocolInterfaceThunk(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID *Old, VOID *New) {
  return Serve(MemberId::ReinstallProtocolInterface, {Raw(Handle), Raw(Protocol), Raw(Old), Raw(New)}, GuidArg(Protocol),
               [&](Firmware &F) {
                 return Protocol == nullptr ? EFI_INVALID_PARAMETER
                                            : F.ReinstallProtocolInterface(Handle, *Protocol, Old, New);
               });
}

EFI_STATUS EFIAPI UninstallProtocolInterfaceThunk(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID *Interface) {
  return Serve(MemberId::UninstallProtocolInterface, {Raw(Handle), Raw(Protocol), Raw(Interface)}, GuidArg(Protocol),
               [&](Firmware &F) {
                 return Protocol == nullptr ? EFI_INVALID_PARAMETER
                                            : F.UninstallProtocolInterface(Handle, *Protocol, Interface);
               });
}

EFI_STATUS EFIAPI HandleProtocolThunk(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID **Interface) {
  return Serve(MemberId::HandleProtocol, {Raw(Handle), Raw(Protocol), Raw(Interface)},
               "handle " + std::to_string(ActiveFirmware().HandleId(Handle)) + ", " + GuidArg(Protocol),
               [&](Firmware &F) { return F.HandleProtocol(Handle, Protocol, Interface); }, {{}, nullptr, Protocol});
}

EFI_STATUS EFIAPI RegisterProtocolNotifyThunk(const EFI_GUID *Protocol, EFI_EVENT Event, VOID **Registration) {
  return Serve(MemberId::RegisterProtocolNotify, {Raw(Protocol), Raw(Event), Raw(Registration)}, GuidArg(Protocol),
               [&](Firmware &F) { return F.RegisterProtocolNotify(Protocol, Event, Registration); },
               {{}, nullptr, Protocol});
}

EFI_STATUS EFIAPI LocateHandleThunk(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID *Protocol, VOID *SearchKey,
                                    UINTN *BufferSize, EFI_HANDLE *Buffer) {
  uint64_t Size = BufferSize == nullptr ? 0 : *BufferSize;
  return Serve(MemberId::LocateHandle, {SearchType, Raw(Protocol), Raw(SearchKey), Raw(BufferSize), Raw(Buffer), Size},
               std::to_string(SearchType) + ", " + GuidArg(Protocol) + ", size " + std::to_string(Size),
               [&](Firmware &F) { return F.LocateHandle(SearchType, Protocol, SearchKey, BufferSize, Buffer); });
}

EFI_STATUS EFIAPI LocateDevicePathThunk(const EFI_GUID *, EFI_DEVICE_PATH_PROTOCOL **, EFI_HANDLE *) {
  return Serve(MemberId::LocateDevicePath, {}, "", [](Firmware &) { return EFI_NOT_FOUND; });
}

EFI_STATUS EFIAPI InstallConfigurationTableThunk(const EFI_GUID *Guid, VOID *Table) {
  return Serve(MemberId::InstallConfigurationTable, {Raw(Guid), Raw(Table)}, GuidArg(Guid),
               [&](Firmware &F) { return F.InstallConfigurationTable(Guid, Table); }, {{}, nullptr, Guid});
}

EFI_STATUS EFIAPI LoadImageThunk(BOOLEAN, EFI_HANDLE, EFI_DEVICE_PATH_PROTOCOL *, VOID *, UINTN, EFI_HANDLE *) {
  return Serve(MemberId::LoadImage, {}, "", [](Firmware &) { return EFI_UNSUPPORTED; });
}

EFI_STATUS EFIAPI StartImageThunk(EFI_HANDLE, UINTN *, CHAR16 **) {
  return Serve(MemberId::StartImage, {}, "", [](Firmware &) { return EFI_UNSUPPORTED; });
}

EFI_STATUS EFIAPI ExitThunk(EFI_HANDLE, EFI_STATUS, UINTN, CHAR16 *) {
  return Serve(MemberId::Exit, {}, "", [](Firmware &) { return EFI_UNSUPPORTED; });
}

EFI_STATUS EFIAPI UnloadImageThunk(EFI_HANDLE) {
  return Serve(MemberId::UnloadImage, {}, "", [](Firmware &) { return EFI_UNSUPPORTED; });
}

EFI_STATUS EFIAPI ExitBootServicesThunk(EFI_HANDLE, UINTN) {
  return Serve(MemberId::ExitBootServices, {}, "", [](Firmware &) { return EFI_UNSUPPORTED; });
}

EFI_STATUS EFIAPI GetNextMonotonicCountThunk(UINT64 *) {
  return Serve(MemberId::GetNextMonotonicCount, {}, "", [](Firmware &) { return EFI_UNSUPPORTED; });
}

EFI_STATUS EFIAPI StallThunk(UINTN Microseconds) {
  return Serve(MemberId::Stall, {Microseconds}, std::to_string(Microseconds),
               [&](Firmware &F) { return F.Stall(Microseconds); });
}

EFI_STATUS EFIAPI SetWatchdogTimerThunk(UINTN, UINT64, UINTN, CHAR16 *) {
  return Serve(MemberId::SetWatchdogTimer, {}, "", [](Firmware &) { return EFI_SUCCESS; });
}

EFI_STATUS EFIAPI ConnectControllerThunk(EFI_HANDLE Controller, EFI_HANDLE *DriverImages,
                                         EFI_DEVICE_PATH_PROTOCOL *Remaining, BOOLEAN Recursive) {
  return Serve(MemberId::ConnectController, {Raw(Controller), Raw(DriverImages), Raw(Remaining), Recursive},
               "handle " + std::to_string(ActiveFirmware().HandleId(Controller)) + ", recursive " +
                   std::to_string(Recursive),
               [&](Firmware &F) { return F.ConnectController(Controller, DriverImages, Remaining, Recursive); });
}

EFI_STATUS EFIAPI DisconnectControllerThunk(EFI_HANDLE, EFI_HANDLE, EFI_HANDLE) {
  return Serve(MemberId::DisconnectController, {}, "", [](Firmware &) { return EFI_UNSUPPORTED; });
}

EFI_STATUS EFIAPI OpenProtocolThunk(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID **Interface, EFI_HANDLE,
                                    EFI_HANDLE, UINT32) {
  return Serve(MemberId::OpenProtocol, {Raw(Handle), Raw(Protocol)}, GuidArg(Protocol),
               [&](Firmware &F) { return F.HandleProtocol(Handle, Protocol, Interface); });
}

EFI_STATUS EFIAPI CloseProtocolThunk(EFI_HANDLE, const EFI_GUID *, EFI_HANDLE, EFI_HANDLE) {
  return Serve(MemberId::CloseProtocol, {}, "", [](Firmware &) { return EFI_SUCCESS; });
}

EFI_STATUS EFIAPI OpenProtocolInformationThunk(EFI_HANDLE, const EFI_GUID *, EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **,
                                               UINTN *) {
  return Serve(MemberId::OpenProtocolInformation, {}, "", [](Firmware &) { return EFI_UNSUPPORTED; });
}

EFI_STATUS EFIAPI ProtocolsPerHandleThunk(EFI_HANDLE, EFI_GUID ***, UINTN *) {
  return Serve(MemberId::ProtocolsPerHandle, {}, "", [](Firmware &) { return EFI_UNSUPPORTED; });
}

EFI_STATUS EFIAPI LocateHandleBufferThunk(EFI_LOCATE_SEARCH_TYPE, const EFI_GUID *, VOID *, UINTN *, EFI_HANDLE **) {
  return Serve(MemberId::LocateHandleBuffer, {}, "", [](Firmware &) { return EFI_UNSUPPORTED; });
}

EFI_STATUS EFIAPI LocateProtocolThunk(const EFI_GUID *Protocol, VOID *Registration, VOID **Interface) {
  return Serve(MemberId::LocateProtocol, {Raw(Protocol), Raw(Registration), Raw(Interface)}, GuidArg(Protocol),
               [&](Firmware &F) { return F.LocateProtocol(Protocol, Registration, Interface); }, {{}, nullptr, Protocol});
}

// Installs the (GUID, interface) pairs that follow Handle up to a null GUID. The firmware raises the
// TPL for the whole call, so the notifications of all the installations run once it returns; when
// one installation fails, those already made are removed again.
EFI_STATUS EFIAPI InstallMultipleProtocolInterfacesThunk(EFI_HANDLE *Handle, ...) {
  __builtin_ms_va_list Args;
  __builtin_ms_va_start(Args, Handle);
  std::vector<std::pair<const EFI_GUID *, VOID *>> Pairs;
  for (;;) {
    const EFI_GUID *Guid = __builtin_va_arg(Args, const EFI_GUID *);
    if (Guid == nullptr) {
      break;
    }
    Pairs.push_back({Guid, __builtin_va_arg(Args, VOID *)});
  }
  __builtin_ms_va_end(Args);
  std::vector<uint64_t> Raws = {Raw(Handle)};
  std::string Detail;
  for (const auto &[G, I] : Pairs) {
    Raws.push_back(Raw(G));
    Raws.push_back(Raw(I));
    Detail += (Detail.empty() ? "" : ", ") + GuidArg(G);
  }
  return Serve(MemberId::InstallMultipleProtocolInterfaces, Raws, Detail, [&](Firmware &F) {
    if (Handle == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    EFI_TPL Old = F.RaiseTpl(TPL_NOTIFY);
    EFI_HANDLE Original = *Handle;
    EFI_STATUS Status = EFI_SUCCESS;
    size_t Done = 0;
    for (; Done < Pairs.size(); ++Done) {
      Status = F.InstallProtocolInterface(Handle, *Pairs[Done].first, Pairs[Done].second);
      if (EFI_ERROR(Status)) {
        break;
      }
    }
    if (EFI_ERROR(Status)) {
      while (Done-- > 0) {
        (void)F.UninstallProtocolInterface(*Handle, *Pairs[Done].first, Pairs[Done].second);
      }
      *Handle = Original;
    }
    F.RestoreTpl(Old);
    return Status;
  }, {{}, nullptr, Pairs.empty() ? nullptr : Pairs[0].first});
}

EFI_STATUS EFIAPI UninstallMultipleProtocolInterfacesThunk(EFI_HANDLE, ...) {
  return Serve(MemberId::UninstallMultipleProtocolInterfaces, {}, "", [](Firmware &) { return EFI_UNSUPPORTED; });
}

EFI_STATUS EFIAPI CalculateCrc32Thunk(VOID *, UINTN, UINT32 *) {
  return Serve(MemberId::CalculateCrc32, {}, "", [](Firmware &) { return EFI_UNSUPPORTED; });
}

VOID EFIAPI CopyMemThunk(VOID *Destination, VOID *Source, UINTN Length) {
  ServeVoid(MemberId::CopyMem, {Raw(Destination), Raw(Source), Length}, std::to_string(Length),
            [&](Firmware &F) { F.CopyMem(Destination, Source, Length); });
}

VOID EFIAPI SetMemThunk(VOID *Buffer, UINTN Size, UINT8 Value) {
  ServeVoid(MemberId::SetMem, {Raw(Buffer), Size, Value},
            HexValue(Raw(Buffer)) + ", " + std::to_string(Size) + ", " + HexValue(Value),
            [&](Firmware &F) { F.SetMem(Buffer, Size, Value); });
}

EFI_STATUS EFIAPI GetVariableThunk(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 *Attributes, UINTN *DataSize,
                                   VOID *Data) {
  uint64_t Size = DataSize == nullptr ? 0 : *DataSize;
  return Serve(MemberId::GetVariable, {Raw(Name), Raw(Guid), Raw(Attributes), Raw(DataSize), Raw(Data), Size},
               NameArg(Name) + ", " + GuidArg(Guid) + ", size " + std::to_string(Size),
               [&](Firmware &F) { return F.GetVariable(Name, Guid, Attributes, DataSize, Data); },
               {{}, Name, Guid});
}

EFI_STATUS EFIAPI SetVariableThunk(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN DataSize,
                                   const VOID *Data) {
  std::string Shown = Data == nullptr ? "NULL" : Hex(Data, DataSize < 32 ? DataSize : 32);
  return Serve(MemberId::SetVariable, {Raw(Name), Raw(Guid), Attributes, DataSize, Raw(Data)},
               NameArg(Name) + ", " + GuidArg(Guid) + ", " + HexValue(Attributes) + ", " + std::to_string(DataSize) +
                   ", " + Shown,
               [&](Firmware &F) { return F.SetVariable(Name, Guid, Attributes, DataSize, Data); },
               {Data == nullptr ? std::vector<uint8_t>{}
                                : std::vector<uint8_t>(static_cast<const uint8_t *>(Data),
                                                       static_cast<const uint8_t *>(Data) + DataSize),
                Name, Guid});
}

EFI_STATUS EFIAPI UnsupportedRuntime() { return EFI_UNSUPPORTED; }

}  // namespace

// Connects the thunks to the tables the driver calls through. Only the members assigned here are
// written; the others keep what the caller put in them, so the tables should be zeroed first if
// unset members are to read as null.
void FillServiceTables(EFI_BOOT_SERVICES &B, EFI_RUNTIME_SERVICES &R) {
  // The low byte is 0x42, the letter B, so the text reads in order when the number is stored
  // little-endian.
  B.Hdr.Signature = 0x56524553544f4f42ull;  // "BOOTSERV"
  B.Hdr.HeaderSize = sizeof(EFI_BOOT_SERVICES);
  B.RaiseTPL = RaiseTplThunk;
  B.RestoreTPL = RestoreTplThunk;
  B.AllocatePages = AllocatePagesThunk;
  B.FreePages = FreePagesThunk;
  B.GetMemoryMap = GetMemoryMapThunk;
  B.AllocatePool = AllocatePoolThunk;
  B.FreePool = FreePoolThunk;
  B.CreateEvent = CreateEventThunk;
  B.SetTimer = SetTimerThunk;
  B.WaitForEvent = WaitForEventThunk;
  B.SignalEvent = SignalEventThunk;
  B.CloseEvent = CloseEventThunk;
  B.CheckEvent = CheckEventThunk;
  B.InstallProtocolInterface = InstallProtocolInterfaceThunk;
  B.ReinstallProtocolInterface = ReinstallProtocolInterfaceThunk;
  B.UninstallProtocolInterface = UninstallProtocolInterfaceThunk;
  B.HandleProtocol = HandleProtocolThunk;
  B.RegisterProtocolNotify = RegisterProtocolNotifyThunk;
  B.LocateHandle = LocateHandleThunk;
  B.LocateDevicePath = LocateDevicePathThunk;
  B.InstallConfigurationTable = InstallConfigurationTableThunk;
  B.LoadImage = LoadImageThunk;
  B.StartImage = StartImageThunk;
  B.Exit = ExitThunk;
  B.UnloadImage = UnloadImageThunk;
  B.ExitBootServices = ExitBootServicesThunk;
  B.GetNextMonotonicCount = GetNextMonotonicCountThunk;
  B.Stall = StallThunk;
  B.SetWatchdogTimer = SetWatchdogTimerThunk;
  B.ConnectController = ConnectControllerThunk;
  B.DisconnectController = DisconnectControllerThunk;
  B.OpenProtocol = OpenProtocolThunk;
  B.CloseProtocol = CloseProtocolThunk;
  B.OpenProtocolInformation = OpenProtocolInformationThunk;
  B.ProtocolsPerHandle = ProtocolsPerHandleThunk;
  B.LocateHandleBuffer = LocateHandleBufferThunk;
  B.LocateProtocol = LocateProtocolThunk;
  B.InstallMultipleProtocolInterfaces = InstallMultipleProtocolInterfacesThunk;
  B.UninstallMultipleProtocolInterfaces = UninstallMultipleProtocolInterfacesThunk;
  B.CalculateCrc32 = CalculateCrc32Thunk;
  B.CopyMem = CopyMemThunk;
  B.SetMem = SetMemThunk;
  B.CreateEventEx = CreateEventExThunk;

  // Stored in the same byte order as the boot signature: the low byte 0x52 is the letter R.
  R.Hdr.Signature = 0x56524553544e5552ull;  // "RUNTSERV"
  R.Hdr.HeaderSize = sizeof(EFI_RUNTIME_SERVICES);
  // Of the runtime services, only reading and writing variables are connected to thunks.
  R.GetVariable = GetVariableThunk;
  R.SetVariable = SetVariableThunk;
  (void)UnsupportedRuntime;
}

}  // namespace sim
