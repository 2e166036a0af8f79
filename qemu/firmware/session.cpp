// The session of session.h: the board read from its plan file and installed, the steps as the
// board's script and the real boot make them, and the driver's entry.
#include "qemu/firmware/session.h"

#include "driver/platform/hook_interface_protocol.h"
#include "driver/platform/setup_variable.h"
#include "models/boot_script.h"
#include "qemu/firmware/board.h"
#include "qemu/firmware/pci_functions.h"
#include "qemu/firmware/plan_reading.h"
#include "qemu/firmware/recorder.h"
#include "qemu/firmware/service_wrappers.h"
#include "qemu/firmware/session_state.h"

namespace fwside {

SessionState Session;

namespace {

SessionState &H = Session;

VOID EFIAPI IgnoreSignal(EFI_EVENT Event, VOID *Context) {}

VOID StoreSetup() {
  H.SetupStoreStatus = EFI_NOT_FOUND;  // the board has no "Setup" record
  if (H.Plan.HasSetup) {
    H.SetupStoreStatus = H.System->RuntimeServices->SetVariable(u"Setup", &SetupVariableGuid, SetupVariableAttributes,
                                                                H.Plan.SetupSize, const_cast<UINT8 *>(H.Plan.Setup));
  }
}

// PE/COFF (Microsoft PE format): the preferred base and the base-relocation directory of a PE32+
// image, so the report shows whether the firmware had to relocate the driver.
constexpr UINTN PeHeaderOffsetField = 0x3C;
constexpr UINTN PeOptionalHeaderOffset = 24;  // after the signature and the COFF file header
constexpr UINT16 Pe32PlusMagic = 0x20B;
constexpr UINTN Pe32PlusImageBase = 24;
constexpr UINTN Pe32PlusBaseRelocationSize = 112 + 5 * 8 + 4;  // data directory 5, its Size member

UINT64 ReadLittle(const UINT8 *At, UINTN Bytes) {
  UINT64 V = 0;
  for (UINTN I = 0; I < Bytes; ++I) {
    V |= static_cast<UINT64>(At[I]) << (8 * I);
  }
  return V;
}

VOID ReadPeHeader(const UINT8 *Image, UINTN Size) {
  if (Size < PeHeaderOffsetField + 4) {
    return;
  }
  UINT64 Pe = ReadLittle(Image + PeHeaderOffsetField, 4);
  UINT64 Optional = Pe + PeOptionalHeaderOffset;
  if (Optional + Pe32PlusBaseRelocationSize + 4 > Size || ReadLittle(Image + Optional, 2) != Pe32PlusMagic) {
    return;
  }
  H.PreferredImageBase = ReadLittle(Image + Optional + Pe32PlusImageBase, 8);
  H.RelocationsSize = static_cast<UINT32>(ReadLittle(Image + Optional + Pe32PlusBaseRelocationSize, 4));
}

// The boot groups' events of the session, signalled as the boot manager does and closed once the
// step's TPL has dropped.
constexpr UINTN SignalledCapacity = 64;
EFI_EVENT Signalled[SignalledCapacity];
UINTN SignalledCount;

VOID (*DriverStarter)();

VOID RunHooks(UINT64 Argument) {
  VOID *Interface = nullptr;
  if (H.Unloaded || EFI_ERROR(H.Boot->LocateProtocol(&HookInterfaceGuid, nullptr, &Interface))) {
    return;
  }
  Recorder.Context = report::CodeContext::RunHooks;
  static_cast<HookInterfaceRecord *>(Interface)->RunHooks(Argument);
  Recorder.Context = report::CodeContext::None;
}

// The unloaded driver's image size: recording stops at the unload (the DXE core loads the next
// images into the freed pages, and their calls would look like the driver's), and the report
// judges the driver's addresses against the image it had.
UINT64 UnloadedImageSize;

}  // namespace

VOID SessionStart(EFI_HANDLE Self, EFI_SYSTEM_TABLE *System, FileProtocol *BoardFiles, UINT64 EcamBase,
                  const char *WhyNoFiles) {
  H.Self = Self;
  H.System = System;
  H.Boot = System->BootServices;
  H.Root = BoardFiles;
  Recorder.Context = report::CodeContext::None;
  Recorder.EcamBase = EcamBase;
  H.PcdStatus = InstallRecorder(System);
  if (BoardFiles == nullptr) {
    H.BoardError = WhyNoFiles;
  } else {
    H.BoardError = LoadBoardPlan(H.Boot, BoardFiles, &H.Plan, &H.BoardErrorLine);
  }
  if (H.BoardError == nullptr) {
    StoreSetup();
    InstallBoard(H.Boot, H.Plan);
  }
}

VOID SessionNoteVolumeStatus(EFI_STATUS Status) { H.VolumeStatus = Status; }

const char *SessionBoardError() { return H.BoardError; }

VOID SessionRunScript(VOID (*StartDriver)()) {
  DriverStarter = StartDriver;
  if (H.BoardError != nullptr) {
    return;
  }
  for (UINTN I = 0; I < H.Plan.StepCount; ++I) {
    models::RunScriptStep(H.Plan.Steps[I]);
  }
}

VOID SessionNoteStep(const char *Name) {
  Recorder.Step = Name;
  SetDevicesStep(Name);
  if (H.StepsRunCount < StepCapacity) {
    H.StepsRun[H.StepsRunCount++] = Name;
    Recorder.StepOrdinal = H.StepsRunCount;
  } else {
    Recorder.StepOrdinal = 0;
  }
}

VOID SessionPlayStep(const char *Name, UINTN Count, EFI_TPL Tpl) {
  // The step's record outlives the step: the report names the steps run through it.
  static models::ScriptStepPlan Played[StepCapacity];
  static UINTN PlayedCount;
  if (PlayedCount == StepCapacity) {
    return;
  }
  models::ScriptStepPlan &Step = Played[PlayedCount++];
  for (UINTN I = 0; I + 1 < sizeof Step.Name && Name[I] != '\0'; ++I) Step.Name[I] = Name[I];
  Step.Count = Count;
  Step.Tpl = Tpl;
  models::RunScriptStep(Step);
}

VOID SessionMapPciFunctions() { MapPciFunctions(H.Boot); }

VOID SessionDriverFile(const UINT8 *File, UINTN Size) { ReadPeHeader(File, Size); }

VOID SessionLoadFailed(EFI_STATUS Status) { H.LoadStatus = Status; }

VOID SessionDriverStarting(EFI_HANDLE Driver, const EFI_LOADED_IMAGE_PROTOCOL *Image) {
  H.Driver = Driver;
  H.LoadStatus = EFI_SUCCESS;
  H.EntryRan = true;
  if (Image != nullptr) {
    SetDriverImage(reinterpret_cast<UINT64>(Image->ImageBase), Image->ImageSize);
  }
  Recorder.Context = report::CodeContext::Entry;
}

VOID SessionEntryReturned(EFI_STATUS Status, bool Unloaded) {
  Recorder.Context = report::CodeContext::None;
  H.EntryStatus = Status;
  H.Unloaded = Unloaded;
}

VOID SessionDriverLoaded(EFI_HANDLE Driver, const EFI_LOADED_IMAGE_PROTOCOL &Image) {
  ReadPeHeader(static_cast<const UINT8 *>(Image.ImageBase), Image.ImageSize);
  SessionNoteStep("entry");
  SessionDriverStarting(Driver, &Image);
}

VOID SessionDriverReturned(bool StillLoaded) {
  Recorder.Context = report::CodeContext::None;
  H.Unloaded = !StillLoaded;
  if (H.Unloaded) {
    UnloadedImageSize = Recorder.ImageSize;
    SetDriverImage(Recorder.ImageBase, 0);
  }
  // The DXE core keeps a driver whose entry succeeded and unloads one whose entry failed; a failed
  // entry's status is that of the driver's last failed call there (its installations').
  H.EntryStatus = EFI_SUCCESS;
  for (UINTN I = 0; H.Unloaded && I < Recorder.CallCount; ++I) {
    const ObservedCall &C = Recorder.Calls[I];
    if (C.Context == report::CodeContext::Entry && C.HasStatus && EFI_ERROR(C.Status)) {
      H.EntryStatus = C.Status;
    }
  }
}

VOID SessionReport() {
  if (H.Unloaded && UnloadedImageSize != 0) {
    SetDriverImage(Recorder.ImageBase, UnloadedImageSize);
  }
  WriteSessionReport();
}

}  // namespace fwside

// The session's side of the boot script's steps (models/boot_script.h).
namespace models::env {

using fwside::Session;

VOID BeginStep(const ScriptStepPlan &Step) { fwside::SessionNoteStep(Step.Name); }

VOID StartDriver() {
  if (fwside::DriverStarter != nullptr) {
    fwside::DriverStarter();
  }
}

EFI_TPL RaiseTpl(EFI_TPL Tpl) { return Session.Boot->RaiseTPL(Tpl); }
VOID RestoreTpl(EFI_TPL Old) { Session.Boot->RestoreTPL(Old); }

VOID SignalBootGroup(const EFI_GUID &Group) {
  EFI_EVENT Event = nullptr;
  if (EFI_ERROR(Session.Boot->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, fwside::IgnoreSignal, nullptr, &Group,
                                            &Event))) {
    return;
  }
  (void)Session.Boot->SignalEvent(Event);
  if (fwside::SignalledCount < fwside::SignalledCapacity) {
    fwside::Signalled[fwside::SignalledCount++] = Event;
  }
}

VOID RunHooks(UINT64 Argument) { fwside::RunHooks(Argument); }

VOID EndStep() {
  for (UINTN I = 0; I < fwside::SignalledCount; ++I) {
    (void)Session.Boot->CloseEvent(fwside::Signalled[I]);
  }
  fwside::SignalledCount = 0;
}

}  // namespace models::env
