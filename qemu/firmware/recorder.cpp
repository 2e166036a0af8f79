// The record store of recorder.h.
#include "qemu/firmware/recorder.h"

namespace fwside {

RecorderState Recorder;

namespace {

// The services service_wrappers.cpp patches in the firmware's tables.
constexpr MemberId WrappedServices[] = {
    MemberId::RaiseTPL,         MemberId::RestoreTPL,
    MemberId::LocateProtocol,   MemberId::HandleProtocol,
    MemberId::LocateHandle,     MemberId::CreateEvent,
    MemberId::CreateEventEx,    MemberId::RegisterProtocolNotify,
    MemberId::SignalEvent,      MemberId::CloseEvent,
    MemberId::InstallMultipleProtocolInterfaces, MemberId::InstallConfigurationTable,
    MemberId::AllocatePool,     MemberId::ConnectController,
    MemberId::FreePool,         MemberId::AllocatePages,
    MemberId::SetMem,           MemberId::CopyMem,
    MemberId::Stall,            MemberId::GetVariable,
    MemberId::SetVariable,      MemberId::PcdGet64,
};

UINTN IndexOf(const ObservedCall *R) { return static_cast<UINTN>(R - Recorder.Calls); }

}  // namespace

VOID ResetRecorder() { Recorder = RecorderState{}; }

VOID SetDriverImage(UINT64 Base, UINT64 Size) {
  Recorder.ImageBase = Base;
  Recorder.ImageSize = Size;
}

bool InDriverImage(UINT64 Address) {
  return Recorder.ImageSize != 0 && Address >= Recorder.ImageBase && Address - Recorder.ImageBase < Recorder.ImageSize;
}

ObservedCall *BeginCall(MemberId Which, UINTN Count, const UINT64 *Args) {
  if (Which >= MemberId::Count) {
    return nullptr;
  }
  ++Recorder.DriverCalls[static_cast<UINTN>(Which)];
  if (Recorder.CallCount == CallCapacity) {
    Recorder.CallsOverflowed = true;
    return nullptr;
  }
  UINTN I = Recorder.CallCount++;
  ObservedCall *R = &Recorder.Calls[I];
  *R = ObservedCall{};
  Recorder.WideNames[I][0] = 0;
  R->Member = Which;
  R->ArgCount = Count < CallArgumentCapacity ? Count : CallArgumentCapacity;
  for (UINTN A = 0; A < R->ArgCount; ++A) {
    R->Args[A] = Args[A];
  }
  R->Data = Recorder.Data[I];
  R->Step = Recorder.Step != nullptr ? Recorder.Step : "";
  R->StepOrdinal = Recorder.StepOrdinal;
  R->Context = Recorder.Context;
  R->ContextEvent = Recorder.ContextEvent;
  return R;
}

ObservedCall *BeginProvidedCall(MemberId Which, const VOID *ReturnAddress, UINTN ArgCount, UINT64 A0, UINT64 A1,
                                UINT64 A2, UINT64 A3, UINT64 A4, UINT64 A5) {
  if (!InDriverImage(reinterpret_cast<UINT64>(ReturnAddress))) {
    return nullptr;
  }
  const UINT64 Args[] = {A0, A1, A2, A3, A4, A5};
  return BeginCall(Which, ArgCount, Args);
}

VOID KeepGuid(ObservedCall *R, const EFI_GUID *Guid) {
  if (R != nullptr && Guid != nullptr) {
    R->HasGuid = true;
    R->Guid = *Guid;
  }
}

VOID KeepName(ObservedCall *R, const CHAR16 *Name) {
  if (R == nullptr || Name == nullptr) {
    return;
  }
  UINTN I = IndexOf(R);
  UINTN N = 0;
  for (; N + 1 < CallNameCapacity && Name[N] != 0; ++N) {
    Recorder.WideNames[I][N] = Name[N];
    Recorder.Names[I][N] = Name[N] < 0x80 ? static_cast<char>(Name[N]) : '?';
  }
  Recorder.WideNames[I][N] = 0;
  Recorder.Names[I][N] = '\0';
  R->Name = N != 0 ? Recorder.Names[I] : nullptr;
}

VOID KeepData(ObservedCall *R, const VOID *Data, UINTN Length) {
  if (R == nullptr || Data == nullptr) {
    return;
  }
  R->DataLength = Length < CallDataCapacity ? Length : CallDataCapacity;
  for (UINTN B = 0; B < R->DataLength; ++B) {
    Recorder.Data[IndexOf(R)][B] = static_cast<const UINT8 *>(Data)[B];
  }
}

const CHAR16 *WideNameOf(const ObservedCall &C) { return Recorder.WideNames[IndexOf(&C)]; }

bool InjectedFault(const ObservedCall *R, MemberId Which, EFI_STATUS *Status) {
  if (R == nullptr || Which >= MemberId::Count) {
    return false;
  }
  UINTN N = Recorder.DriverCalls[static_cast<UINTN>(Which)];
  for (UINTN I = 0; I < Recorder.FaultCount; ++I) {
    const report::ObservedFault &F = Recorder.Faults[I];
    if (F.Member == Which && (F.Call == 0 || F.Call == N)) {
      *Status = F.Status;
      return true;
    }
  }
  return false;
}

VOID FinishCall(ObservedCall *R, EFI_STATUS Status, bool WasInjected) {
  if (R != nullptr) {
    R->HasStatus = true;
    R->Status = Status;
    R->Injected = WasInjected;
  }
}

bool Wraps(MemberId Which) {
  if (Which >= MemberId::Count) {
    return false;
  }
  for (MemberId W : WrappedServices) {
    if (W == Which) {
      return true;
    }
  }
  report::Interface Of = report::MemberOf(Which).Of;
  return Of != report::Interface::BootServices && Of != report::Interface::RuntimeServices &&
         Of != report::Interface::Pcd;
}

bool AddFault(MemberId Which, UINTN Call, EFI_STATUS Status) {
  if (Recorder.FaultCount == FaultCapacity || !Wraps(Which)) {
    return false;
  }
  Recorder.Faults[Recorder.FaultCount++] = {Which, Call, Status};
  return true;
}

report::ObservedEvent *NoteEvent(EFI_EVENT Event, UINT32 Type, EFI_TPL Tpl, UINT64 Notify, const EFI_GUID *Group) {
  if (Recorder.EventCount == EventCapacity) {
    return nullptr;
  }
  UINTN I = Recorder.EventCount++;
  report::ObservedEvent &E = Recorder.Events[I];
  E = {};
  E.Type = Type;
  E.Tpl = Tpl;
  E.HasNotify = Notify != 0;
  E.HasGroup = Group != nullptr;
  if (Group != nullptr) {
    E.Group = *Group;
  }
  Recorder.EventHandles[I] = {Event, Notify};
  return &E;
}

VOID NoteNotificationRun(UINTN Index, EFI_TPL Tpl) {
  if (Index < Recorder.EventCount) {
    ++Recorder.Events[Index].Runs;
  }
  if (Recorder.NotificationCount < NotificationCapacity) {
    Recorder.Notifications[Recorder.NotificationCount++] = {Index, Tpl, Recorder.Step != nullptr ? Recorder.Step : "",
                                                            nullptr, Recorder.StepOrdinal};
  }
}

}  // namespace fwside
