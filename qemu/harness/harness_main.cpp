// The real-firmware harness: an EFI application that OVMF boots as EFI/BOOT/BOOTX64.EFI. It wraps
// the firmware's services in place, stores "Setup" from the board's plan, loads and starts the driver
// image from its own boot volume, runs the board's boot script with the firmware's own services,
// reads back every observable, prints one JSON report on COM1 and shuts the machine down.
// It never returns to the boot manager, so its code (and with it every wrapper) stays loaded
// for the whole run; that is why no separate resident driver is needed.
#include "driver/platform/hook_interface_protocol.h"
#include "driver/platform/setup_variable.h"
#include "driver/platform/uefi_services.h"
#include "models/boot_script.h"
#include "models/plan_file.h"
#include "qemu/harness/board_interfaces.h"
#include "qemu/harness/ecam_base.h"
#include "qemu/harness/harness_uefi.h"
#include "qemu/harness/serial_writer.h"
#include "qemu/harness/service_recorder.h"

namespace harness {
namespace {

constexpr UINT32 SetupAttributes = 7;  // non-volatile, boot-service and runtime access
constexpr UINTN DriverFileCapacity = 1u << 20;
constexpr UINTN PlanFileCapacity = 4u << 20;
constexpr UINTN StepCapacity = 64;
constexpr UINTN ReadBackCapacity = 4096;

const char *const ReportBegin = "\n=====BOARD-E2E-REPORT-BEGIN=====";
const char *const ReportEnd = "\n=====BOARD-E2E-REPORT-END=====\n";

struct HarnessState {
  EFI_HANDLE Self;
  EFI_SYSTEM_TABLE *System;
  EFI_BOOT_SERVICES *Boot;
  FileProtocol *Root;
  models::BoardPlan Plan;
  const char *BoardError;
  UINTN BoardErrorLine;
  EFI_STATUS SetupStoreStatus;
  EFI_STATUS PcdStatus;
  EFI_STATUS VolumeStatus;
  bool EntryRan;
  EFI_STATUS LoadStatus;
  EFI_STATUS EntryStatus;
  EFI_HANDLE Driver;
  bool Unloaded;
  const char *StepsRun[StepCapacity];
  UINTN StepsRunCount;
  UINT8 MilestoneInterface;  // the milestone interfaces are never used, only their installation
  bool RunHooksCalled;
  UINT64 PreferredImageBase;  // from the image file's PE header
  UINT32 RelocationsSize;     // its base-relocation directory
};

HarnessState H;

VOID EFIAPI IgnoreSignal(EFI_EVENT Event, VOID *Context) {}

// Reads a whole file of the boot volume into a new pool buffer.
EFI_STATUS ReadFile(const CHAR16 *Name, UINTN Capacity, UINT8 **Data, UINTN *Size) {
  FileProtocol *File = nullptr;
  EFI_STATUS Status = H.Root->Open(H.Root, &File, Name, FileModeRead, 0);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = H.Boot->AllocatePool(EfiLoaderData, Capacity, reinterpret_cast<VOID **>(Data));
  if (!EFI_ERROR(Status)) {
    *Size = Capacity;
    Status = File->Read(File, Size, *Data);
    if (!EFI_ERROR(Status) && *Size == Capacity) {
      Status = EFI_BAD_BUFFER_SIZE;  // a file that fills the buffer may be larger still
    }
  }
  (void)File->Close(File);
  return Status;
}

EFI_STATUS OpenBootVolume() {
  LoadedImageProtocol *Image = nullptr;
  EFI_STATUS Status = H.Boot->HandleProtocol(H.Self, &LoadedImageProtocolGuid, reinterpret_cast<VOID **>(&Image));
  if (EFI_ERROR(Status)) {
    H.BoardError = "the harness's loaded-image interface is missing";
    H.VolumeStatus = Status;
    return Status;
  }
  SimpleFileSystemProtocol *Volume = nullptr;
  Status = H.Boot->HandleProtocol(Image->DeviceHandle, &SimpleFileSystemProtocolGuid, reinterpret_cast<VOID **>(&Volume));
  if (EFI_ERROR(Status)) {
    H.BoardError = "the boot device has no file system";
    return Status;
  }
  Status = Volume->OpenVolume(Volume, &H.Root);
  if (EFI_ERROR(Status)) {
    H.BoardError = "the boot volume cannot be opened";
  }
  return Status;
}

// The board's plan (plan.bin, written by boardsim plan), read by the simulator's own reader; then
// the faults it injects go to the service recorder.
VOID LoadBoard() {
  UINT8 *File = nullptr;
  UINTN Size = 0;
  if (EFI_ERROR(ReadFile(u"\\plan.bin", PlanFileCapacity, &File, &Size))) {
    H.BoardError = "plan.bin cannot be read";
    return;
  }
  const char *Error = nullptr;
  if (!models::ReadPlanFile(File, Size, &H.Plan, &Error)) {
    H.BoardError = Error;
    return;
  }
  for (UINTN I = 0; I < H.Plan.FaultCount; ++I) {
    const models::FaultRulePlan &F = H.Plan.Faults[I];
    UINTN Length = 0;
    while (F.Member[Length] != '\0') ++Length;
    Service Which = ServiceByName(F.Member, Length);
    if (Which == Service::Count) {
      H.BoardError = "a fault names a service the harness does not wrap";
      H.BoardErrorLine = I + 1;
      return;
    }
    if (!AddFault(Which, F.Call, F.Status)) {
      H.BoardError = "too many faults";
      return;
    }
  }
}

VOID StoreSetup() {
  H.SetupStoreStatus = EFI_NOT_FOUND;  // the board has no "Setup" record
  if (H.Plan.HasSetup) {
    H.SetupStoreStatus = H.System->RuntimeServices->SetVariable(u"Setup", &SetupVariableGuid, SetupAttributes,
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

VOID RunEntry() {
  UINT8 *Image = nullptr;
  UINTN Size = 0;
  H.LoadStatus = ReadFile(u"\\BoardPlatformDxe.efi", DriverFileCapacity, &Image, &Size);
  if (!EFI_ERROR(H.LoadStatus)) {
    ReadPeHeader(Image, Size);
    H.LoadStatus = H.Boot->LoadImage(FALSE, H.Self, nullptr, Image, Size, &H.Driver);
  }
  if (EFI_ERROR(H.LoadStatus)) {
    return;
  }
  LoadedImageProtocol *Loaded = nullptr;
  if (!EFI_ERROR(H.Boot->HandleProtocol(H.Driver, &LoadedImageProtocolGuid, reinterpret_cast<VOID **>(&Loaded)))) {
    SetDriverImage(reinterpret_cast<UINT64>(Loaded->ImageBase), Loaded->ImageSize);
  }
  H.EntryRan = true;
  Recorder.Context = CallContextEntry;
  H.EntryStatus = H.Boot->StartImage(H.Driver, nullptr, nullptr);
  Recorder.Context = CallContextNone;
  // Firmware unloads a driver whose entry fails: its handle and loaded-image interface are gone.
  VOID *Still = nullptr;
  H.Unloaded = EFI_ERROR(H.Boot->HandleProtocol(H.Driver, &LoadedImageProtocolGuid, &Still));
}

// Signals a group as the boot manager does: through an event of the harness that joins it, closed
// once the step's TPL has dropped.
EFI_EVENT Signalled[64];
UINTN SignalledCount;

VOID RunHooks(UINT64 Argument) {
  VOID *Interface = nullptr;
  if (H.Unloaded || EFI_ERROR(H.Boot->LocateProtocol(&HookInterfaceGuid, nullptr, &Interface))) {
    return;
  }
  Recorder.Context = CallContextRunHooks;
  static_cast<HookInterfaceRecord *>(Interface)->RunHooks(Argument);
  Recorder.Context = CallContextNone;
  H.RunHooksCalled = true;
}

// ---- The report -------------------------------------------------------------------------------

JsonWriter J;

bool InImage(UINT64 Address) {
  return Recorder.ImageSize != 0 && Address >= Recorder.ImageBase && Address < Recorder.ImageBase + Recorder.ImageSize;
}

VOID ReportCalls() {
  J.BeginArray("calls");
  for (UINTN I = 0; I < Recorder.CallCount; ++I) {
    const CallRecord &C = Recorder.Calls[I];
    J.BeginObject();
    J.String("name", ServiceName(C.Which));
    J.BeginArray("args");
    for (UINTN A = 0; A < C.ArgCount && A < CallArgumentCapacity; ++A) {
      J.Hex(nullptr, C.Args[A]);
    }
    J.EndArray();
    if (C.HasStatus) {
      J.Hex("status", C.Status);
    }
    if (C.Injected) {
      J.Bool("injected", true);
    }
    J.Hex("in", C.In);
    J.Hex("out", C.Out);
    if (C.HasGuid) {
      J.Guid("guid", C.Guid);
    }
    if (C.Name[0] != 0) {
      J.String16("variable", C.Name, CallNameCapacity);
    }
    if (C.Which == Service::SetVariable || C.DataLength != 0) {
      J.Bytes("data", C.Data, C.DataLength);
    }
    J.String("step", C.Step != nullptr ? C.Step : "");
    if (C.Context == CallContextEntry) {
      J.String("context", "entry");
    } else if (C.Context == CallContextRunHooks) {
      J.String("context", "run-hooks");
    } else if (C.Context >= 0) {
      J.Number("context_event", static_cast<UINT64>(C.Context));
    } else {
      J.String("context", "none");
    }
    J.EndObject();
  }
  J.EndArray();
  J.Bool("calls_overflowed", Recorder.CallsOverflowed);
}

// The span of the call record in which the driver's event of that index is the one its handle
// names: from the call that created it to the next creation that got the same handle (firmware
// hands a closed event's memory to the next event).
VOID EventSpan(UINTN Index, UINTN *First, UINTN *End) {
  EFI_EVENT Event = Recorder.Events[Index].Event;
  UINTN Seen = 0;
  *First = 0;
  *End = Recorder.CallCount;
  for (UINTN I = 0; I < Recorder.CallCount; ++I) {
    const CallRecord &C = Recorder.Calls[I];
    if ((C.Which != Service::CreateEvent && C.Which != Service::CreateEventEx) || C.Status != EFI_SUCCESS) {
      continue;
    }
    if (Seen == Index) {
      *First = I;
    } else if (Seen > Index && C.Out == reinterpret_cast<UINT64>(Event)) {
      *End = I;
      return;
    }
    ++Seen;
  }
}

bool EventClosed(UINTN Index) {
  UINTN First, End;
  EventSpan(Index, &First, &End);
  for (UINTN I = First; I < End; ++I) {
    const CallRecord &C = Recorder.Calls[I];
    if (C.Which == Service::CloseEvent && C.Args[0] == reinterpret_cast<UINT64>(Recorder.Events[Index].Event) &&
        C.Status == EFI_SUCCESS) {
      return true;
    }
  }
  return false;
}

VOID ReportEvents() {
  J.BeginArray("events");
  for (UINTN I = 0; I < Recorder.EventCount; ++I) {
    const DriverEventRecord &E = Recorder.Events[I];
    J.BeginObject();
    J.Number("index", I);
    J.Hex("type", E.Type);
    J.Number("tpl", E.Tpl);
    J.Hex("notify_offset", E.Notify - Recorder.ImageBase);
    J.Bool("notify_in_image", InImage(E.Notify));
    J.Hex("context", reinterpret_cast<UINT64>(E.Context));
    if (E.HasGroup) {
      J.Guid("group", E.Group);
    }
    J.BeginArray("protocol_notify");
    UINTN First, End;
    EventSpan(I, &First, &End);
    for (UINTN C = First; C < End; ++C) {
      const CallRecord &R = Recorder.Calls[C];
      if (R.Which == Service::RegisterProtocolNotify && R.Args[1] == reinterpret_cast<UINT64>(E.Event) &&
          R.Status == EFI_SUCCESS) {
        J.Guid(nullptr, R.Guid);
      }
    }
    J.EndArray();
    J.Bool("closed", EventClosed(I));
    J.Number("runs", E.Runs);
    J.EndObject();
  }
  J.EndArray();
  J.BeginArray("notifications");
  for (UINTN I = 0; I < Recorder.NotificationCount; ++I) {
    const NotificationRecord &N = Recorder.Notifications[I];
    J.BeginObject();
    J.Number("event_index", N.EventIndex);
    J.Number("tpl", N.Tpl);
    J.String("during_step", N.Step != nullptr ? N.Step : "");
    J.EndObject();
  }
  J.EndArray();
}

VOID ReportVariable(const CHAR16 *Name, const EFI_GUID &Guid) {
  static UINT8 Data[ReadBackCapacity];
  UINT32 Attributes = 0;
  UINTN Size = sizeof Data;
  EFI_STATUS Status = H.System->RuntimeServices->GetVariable(Name, &Guid, &Attributes, &Size, Data);
  J.BeginObject();
  J.String16("name", Name, CallNameCapacity);
  J.Guid("guid", Guid);
  J.Hex("status", Status);
  if (!EFI_ERROR(Status)) {
    J.Number("attributes", Attributes);
    J.Number("size", Size);
    J.Bytes("data", Data, Size);
  }
  J.EndObject();
}

bool SameName(const CHAR16 *A, const CHAR16 *B) {
  for (UINTN I = 0; I < CallNameCapacity; ++I) {
    if (A[I] != B[I]) {
      return false;
    }
    if (A[I] == 0) {
      return true;
    }
  }
  return true;
}

// Every variable the driver set or read, and "Setup", as the firmware's store holds them now.
VOID ReportVariables() {
  J.BeginArray("variables");
  ReportVariable(u"Setup", SetupVariableGuid);
  for (UINTN I = 0; I < Recorder.CallCount; ++I) {
    const CallRecord &C = Recorder.Calls[I];
    if ((C.Which != Service::SetVariable && C.Which != Service::GetVariable) || C.Name[0] == 0) {
      continue;
    }
    bool Seen = SameName(C.Name, u"Setup") && GuidEquals(C.Guid, SetupVariableGuid);
    for (UINTN P = 0; P < I && !Seen; ++P) {
      const CallRecord &Earlier = Recorder.Calls[P];
      Seen = (Earlier.Which == Service::SetVariable || Earlier.Which == Service::GetVariable) &&
             SameName(Earlier.Name, C.Name) && GuidEquals(Earlier.Guid, C.Guid);
    }
    if (!Seen) {
      ReportVariable(C.Name, C.Guid);
    }
  }
  J.EndArray();
}

// The memory-map type of the range holding Address, or -1 when no descriptor covers it.
INT64 MemoryMapTypeAt(UINT64 Address) {
  UINTN MapSize = 0;
  UINTN MapKey = 0;
  UINTN DescriptorSize = 0;
  UINT32 Version = 0;
  (void)H.Boot->GetMemoryMap(&MapSize, nullptr, &MapKey, &DescriptorSize, &Version);
  MapSize += 16 * DescriptorSize;  // room for the descriptors the pool allocation itself adds
  UINT8 *Map = nullptr;
  if (EFI_ERROR(H.Boot->AllocatePool(EfiLoaderData, MapSize, reinterpret_cast<VOID **>(&Map)))) {
    return -1;
  }
  INT64 Type = -1;
  if (!EFI_ERROR(H.Boot->GetMemoryMap(&MapSize, reinterpret_cast<EFI_MEMORY_DESCRIPTOR *>(Map), &MapKey,
                                       &DescriptorSize, &Version)) &&
      DescriptorSize >= sizeof(EFI_MEMORY_DESCRIPTOR)) {
    for (UINTN Offset = 0; Offset + DescriptorSize <= MapSize; Offset += DescriptorSize) {
      const auto *D = reinterpret_cast<const EFI_MEMORY_DESCRIPTOR *>(Map + Offset);
      if (Address >= D->PhysicalStart && Address < D->PhysicalStart + D->NumberOfPages * EFI_PAGE_SIZE) {
        Type = D->Type;
      }
    }
  }
  (void)H.Boot->FreePool(Map);
  return Type;
}

VOID ReportNvsPage() {
  J.BeginObject("nvs_page");
  const CallRecord *Allocation = nullptr;
  for (UINTN I = 0; I < Recorder.CallCount; ++I) {
    const CallRecord &C = Recorder.Calls[I];
    if (C.Which == Service::AllocatePages && C.Args[1] == EfiACPIMemoryNVS && C.Status == EFI_SUCCESS) {
      Allocation = &C;
      break;
    }
  }
  J.Bool("allocated", Allocation != nullptr);
  if (Allocation != nullptr) {
    UINT64 Base = Allocation->Out;
    const auto *Bytes = reinterpret_cast<const UINT8 *>(Base);
    UINTN Cleared = 0;
    while (Cleared < EFI_PAGE_SIZE && Bytes[Cleared] == 0) {
      ++Cleared;
    }
    J.Hex("address", Base);
    J.Number("pages", Allocation->Args[2]);
    J.Number("memory_map_type", static_cast<UINT64>(MemoryMapTypeAt(Base)));
    J.Bool("below_4gib", Base + Allocation->Args[2] * EFI_PAGE_SIZE <= 0x100000000ull);
    J.Bool("page_aligned", Base % EFI_PAGE_SIZE == 0);
    J.Bytes("first_bytes", Bytes, 16);
    J.Number("cleared_bytes", Cleared);
  }
  J.EndObject();
}

VOID ReportHookInterface() {
  J.BeginObject("hook_interface");
  HookInterfaceRecord *Interface = nullptr;
  EFI_STATUS Status = H.Boot->LocateProtocol(&HookInterfaceGuid, nullptr, reinterpret_cast<VOID **>(&Interface));
  J.Bool("installed", !EFI_ERROR(Status));
  if (!EFI_ERROR(Status)) {
    EFI_HANDLE Handles[8];
    UINTN Size = sizeof Handles;
    EFI_STATUS Located = H.Boot->LocateHandle(ByProtocol, &HookInterfaceGuid, nullptr, &Size, Handles);
    UINTN Count = EFI_ERROR(Located) ? 0 : Size / sizeof(EFI_HANDLE);
    J.Number("handles", Count);
    J.Hex("interface", reinterpret_cast<UINT64>(Interface));
    J.Bool("interface_in_image", InImage(reinterpret_cast<UINT64>(Interface)));
    J.Hex("handle", Count > 0 ? reinterpret_cast<UINT64>(Handles[0]) : 0);
    J.Bool("handle_matches", Count > 0 && Interface->Handle == Handles[0]);
    J.Bool("run_hooks_in_image", InImage(reinterpret_cast<UINT64>(Interface->RunHooks)));
    // Calling it is the proof that it is callable; this build's interface list is empty.
    Recorder.Step = "readback";
    bool Callable = !H.Unloaded && InImage(reinterpret_cast<UINT64>(Interface->RunHooks));
    if (Callable) {
      Recorder.Context = CallContextRunHooks;
      Interface->RunHooks(0);
      Recorder.Context = CallContextNone;
    }
    J.Bool("run_hooks_returned", Callable);
  }
  J.EndObject();
}

// An entry the driver installed: its GUID was the argument of one of the driver's successful
// InstallConfigurationTable calls. (The firmware adds entries of its own during the run, for
// example its memory-attributes table at ready-to-boot; those are not the driver's.)
bool InstalledByDriver(const EFI_CONFIGURATION_TABLE &E) {
  for (UINTN I = 0; I < Recorder.CallCount; ++I) {
    const CallRecord &C = Recorder.Calls[I];
    if (C.Which == Service::InstallConfigurationTable && C.Status == EFI_SUCCESS && GuidEquals(E.VendorGuid, C.Guid)) {
      return true;
    }
  }
  return false;
}

VOID ReportConfigurationTable() {
  J.BeginArray("configuration_table");
  for (UINTN T = 0; T < H.System->NumberOfTableEntries; ++T) {
    const EFI_CONFIGURATION_TABLE &E = H.System->ConfigurationTable[T];
    if (!InstalledByDriver(E)) {
      continue;
    }
    J.BeginObject();
    J.Guid("guid", E.VendorGuid);
    J.Hex("table", reinterpret_cast<UINT64>(E.VendorTable));
    if (E.VendorTable != nullptr) {
      J.Bytes("table_first_16_bytes", E.VendorTable, 16);
      // The driver's copy comes from its own pool: boot-services data in the memory map.
      J.Number("table_memory_map_type", static_cast<UINT64>(MemoryMapTypeAt(reinterpret_cast<UINT64>(E.VendorTable))));
    }
    J.EndObject();
  }
  J.EndArray();
}

VOID Report() {
  SerialWrite(ReportBegin);
  J.BeginObject();
  J.BeginObject("harness");
  if (H.BoardError != nullptr) {
    J.String("board_error", H.BoardError);
    J.Number("board_error_line", H.BoardErrorLine);
  }
  J.Hex("ecam_base", Recorder.EcamBase);
  J.Hex("pcd_locate_status", H.PcdStatus);
  J.Hex("volume_status", H.VolumeStatus);
  J.Bool("pcd_wrapped", Recorder.PcdWrapped);
  J.Hex("setup_store_status", H.SetupStoreStatus);
  if (H.Plan.HasSetup) {
    J.Bytes("setup_stored", H.Plan.Setup, H.Plan.SetupSize);
  }
  J.Hex("image_base", Recorder.ImageBase);
  J.Hex("image_size", Recorder.ImageSize);
  J.Hex("load_status", H.LoadStatus);
  J.Hex("preferred_image_base", H.PreferredImageBase);
  J.Number("relocations_size", H.RelocationsSize);
  if (Recorder.ImageSize != 0) {
    // After an unload the image's pages are free memory again (EfiConventionalMemory, 7).
    J.Number("image_memory_map_type", static_cast<UINT64>(MemoryMapTypeAt(Recorder.ImageBase)));
  }
  J.EndObject();
  J.BeginObject("entry");
  J.Bool("ran", H.EntryRan);
  J.Hex("status", H.EntryStatus);
  J.Bool("unloaded", H.Unloaded);
  J.EndObject();
  J.BeginArray("script");
  for (UINTN I = 0; I < H.StepsRunCount; ++I) {
    J.String(nullptr, H.StepsRun[I]);
  }
  J.EndArray();
  ReportHookInterface();  // first: it calls RunHooks, whose calls belong in the call list
  ReportNvsPage();
  ReportVariables();
  ReportEvents();
  ReportConfigurationTable();
  ReportLegacySide(J);
  ReportAcpiSide(J);
  ReportOnboardLan(J);
  ReportSetupSide(J);
  ReportDevicesSide(J);
  ReportCalls();
  J.EndObject();
  SerialWrite(ReportEnd);
}

}  // namespace
}  // namespace harness

// The harness's side of the boot script's steps (models/boot_script.h).
namespace models::env {

using harness::H;

VOID BeginStep(const ScriptStepPlan &Step) {
  harness::Recorder.Step = Step.Name;
  harness::SetDevicesStep(Step.Name);
  if (H.StepsRunCount < harness::StepCapacity) {
    H.StepsRun[H.StepsRunCount++] = Step.Name;
  }
}

VOID StartDriver() { harness::RunEntry(); }
EFI_TPL RaiseTpl(EFI_TPL Tpl) { return H.Boot->RaiseTPL(Tpl); }
VOID RestoreTpl(EFI_TPL Old) { H.Boot->RestoreTPL(Old); }

VOID SignalBootGroup(const EFI_GUID &Group) {
  EFI_EVENT Event = nullptr;
  if (EFI_ERROR(H.Boot->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, harness::IgnoreSignal, nullptr, &Group, &Event))) {
    return;
  }
  (void)H.Boot->SignalEvent(Event);
  if (harness::SignalledCount < 64) {
    harness::Signalled[harness::SignalledCount++] = Event;
  }
}

VOID RunHooks(UINT64 Argument) { harness::RunHooks(Argument); }

VOID EndStep() {
  for (UINTN I = 0; I < harness::SignalledCount; ++I) {
    (void)H.Boot->CloseEvent(harness::Signalled[I]);
  }
  harness::SignalledCount = 0;
}

}  // namespace models::env

using namespace harness;

extern "C" EFI_STATUS EFIAPI EfiMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  H.Self = ImageHandle;
  H.System = SystemTable;
  H.Boot = SystemTable->BootServices;
  Recorder.Context = CallContextNone;
  SerialWrite("\nboard-e2e harness: started\n");
  (void)H.Boot->SetWatchdogTimer(0, 0, 0, nullptr);

  Recorder.EcamBase = FindEcamBase(SystemTable);
  H.PcdStatus = InstallRecorder(SystemTable);
  if (!EFI_ERROR(OpenBootVolume())) {
    LoadBoard();
  }
  if (H.BoardError == nullptr) {
    StoreSetup();
    InstallBoard(H.Boot, H.Plan);
    for (UINTN I = 0; I < H.Plan.StepCount; ++I) {
      models::RunScriptStep(H.Plan.Steps[I]);
    }
  }
  Report();
  SystemTable->RuntimeServices->ResetSystem(EfiResetShutdown, EFI_SUCCESS, 0, nullptr);
  return EFI_SUCCESS;
}
