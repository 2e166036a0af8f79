// The real-firmware harness: an EFI application that OVMF boots as EFI/BOOT/BOOTX64.EFI. It wraps
// the firmware's services in place, stores "Setup" from the board's plan, loads and starts the driver
// image from its own boot volume, runs the board's boot script with the firmware's own services,
// reads back every observable, prints one JSON report on COM1 and shuts the machine down.
// It never returns to the boot manager, so its code (and with it every wrapper) stays loaded
// for the whole run; that is why no separate resident driver is needed.
#include "qemu/harness/harness_session.h"

#include "driver/platform/hook_interface_protocol.h"
#include "driver/platform/loaded_image_protocol.h"
#include "driver/platform/setup_variable.h"
#include "driver/platform/uefi_services.h"
#include "models/boot_script.h"
#include "models/plan_file.h"
#include "qemu/harness/board_interfaces.h"
#include "qemu/harness/ecam_base.h"
#include "qemu/harness/harness_uefi.h"
#include "qemu/harness/pci_functions.h"
#include "qemu/harness/serial_writer.h"
#include "qemu/harness/service_recorder.h"
#include "report/area_report.h"
#include "report/boot_report.h"
#include "report/names.h"

namespace harness {
namespace {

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
  EFI_LOADED_IMAGE_PROTOCOL *Image = nullptr;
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
  EFI_LOADED_IMAGE_PROTOCOL *Loaded = nullptr;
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

// The boot groups' events of the harness, signalled as the boot manager does and closed once the
// step's TPL has dropped.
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

bool InImage(UINT64 Address) {
  return Recorder.ImageSize != 0 && Address >= Recorder.ImageBase && Address < Recorder.ImageBase + Recorder.ImageSize;
}

constexpr UINTN CallCapacity = sizeof Recorder.Calls / sizeof Recorder.Calls[0];
constexpr UINTN EventCapacity = sizeof Recorder.Events / sizeof Recorder.Events[0];
constexpr UINTN NotificationCapacity = sizeof Recorder.Notifications / sizeof Recorder.Notifications[0];
constexpr UINTN VariableCapacity = 16;
constexpr UINTN TableCapacity = 16;

// The recorder's records as the report writer's observed records, and what they point to.
struct Observations {
  report::ObservedBoot Boot;
  report::ObservedCall Calls[CallCapacity];
  char CallNames[CallCapacity][CallNameCapacity];
  report::ObservedEvent Events[EventCapacity];
  bool NotifyInImage[EventCapacity];
  report::ObservedNotification Notifications[NotificationCapacity];
  report::ObservedVariable Variables[VariableCapacity];
  char VariableNames[VariableCapacity][CallNameCapacity];
  UINT8 VariableData[VariableCapacity][ReadBackCapacity];
  report::ObservedTable Tables[TableCapacity];
  bool HookInterfaceInImage;
  bool RunHooksInImage;
  bool RunHooksReturned;
};

Observations O;

VOID Narrow(const CHAR16 *Wide, char *Out) {
  UINTN I = 0;
  for (; I + 1 < CallNameCapacity && Wide[I] != 0; ++I) {
    Out[I] = Wide[I] < 0x80 ? static_cast<char>(Wide[I]) : '?';
  }
  Out[I] = '\0';
}

bool IsCreation(const CallRecord &C) {
  return (C.Which == Service::CreateEvent || C.Which == Service::CreateEventEx) && C.HasStatus &&
         C.Status == EFI_SUCCESS && !C.Injected;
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
    if (!IsCreation(C)) {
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

VOID ObserveCalls() {
  for (UINTN I = 0; I < Recorder.CallCount; ++I) {
    const CallRecord &R = Recorder.Calls[I];
    report::ObservedCall &C = O.Calls[I];
    C = {};
    C.Service = ServiceName(R.Which);
    C.ArgCount = R.ArgCount < CallArgumentCapacity ? R.ArgCount : CallArgumentCapacity;
    for (UINTN A = 0; A < CallArgumentCapacity; ++A) {
      C.Args[A] = R.Args[A];
    }
    C.In = R.In;
    C.Out = R.Out;
    C.HasStatus = R.HasStatus;
    C.Status = R.Status;
    C.Injected = R.Injected;
    C.HasGuid = R.HasGuid;
    C.Guid = R.Guid;
    if (R.Name[0] != 0) {
      Narrow(R.Name, O.CallNames[I]);
      C.Name = O.CallNames[I];
    }
    C.Data = R.Data;
    C.DataLength = R.DataLength;
    C.Step = R.Step != nullptr ? R.Step : "";
    C.StepOrdinal = R.StepOrdinal;
    if (R.Context == CallContextEntry) {
      C.Context = report::CodeContext::Entry;
    } else if (R.Context == CallContextRunHooks) {
      C.Context = report::CodeContext::RunHooks;
    } else if (R.Context >= 0) {
      C.Context = report::CodeContext::Notification;
      C.ContextEvent = static_cast<UINTN>(R.Context);
    }
  }
  O.Boot.Calls = O.Calls;
  O.Boot.CallCount = Recorder.CallCount;
}

VOID ObserveEvents() {
  for (UINTN I = 0; I < Recorder.EventCount; ++I) {
    const DriverEventRecord &E = Recorder.Events[I];
    report::ObservedEvent &X = O.Events[I];
    X = {};
    X.Type = E.Type;
    X.Tpl = E.Tpl;
    X.HasNotify = E.Notify != 0;
    X.HasGroup = E.HasGroup;
    X.Group = E.Group;
    X.Runs = E.Runs;
    O.NotifyInImage[I] = InImage(E.Notify);
    UINTN First, End;
    EventSpan(I, &First, &End);
    for (UINTN C = First; C < End; ++C) {
      const CallRecord &R = Recorder.Calls[C];
      if (R.Which == Service::RegisterProtocolNotify && R.Args[1] == reinterpret_cast<UINT64>(E.Event) &&
          R.Status == EFI_SUCCESS && X.WatchCount < report::ObservedWatchCapacity) {
        X.Watches[X.WatchCount++] = R.Guid;
      }
      if (R.Which == Service::CloseEvent && R.Args[0] == reinterpret_cast<UINT64>(E.Event) && R.Status == EFI_SUCCESS) {
        X.Closed = true;
      }
    }
  }
  O.Boot.Events = O.Events;
  O.Boot.EventCount = Recorder.EventCount;
  for (UINTN I = 0; I < Recorder.NotificationCount; ++I) {
    const NotificationRecord &N = Recorder.Notifications[I];
    O.Notifications[I] = {N.EventIndex, N.Tpl, N.Step != nullptr ? N.Step : "", nullptr, N.StepOrdinal};
  }
  O.Boot.Notifications = O.Notifications;
  O.Boot.NotificationCount = Recorder.NotificationCount;
}

VOID ObserveVariable(const CHAR16 *Name, const EFI_GUID &Guid) {
  if (O.Boot.VariableCount == VariableCapacity) {
    return;
  }
  UINTN I = O.Boot.VariableCount++;
  UINT32 Attributes = 0;
  UINTN Size = ReadBackCapacity;
  EFI_STATUS Status = H.System->RuntimeServices->GetVariable(Name, &Guid, &Attributes, &Size, O.VariableData[I]);
  Narrow(Name, O.VariableNames[I]);
  O.Variables[I] = {O.VariableNames[I], Guid, Status, Attributes, O.VariableData[I], EFI_ERROR(Status) ? 0 : Size};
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
VOID ObserveVariables() {
  ObserveVariable(u"Setup", SetupVariableGuid);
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
      ObserveVariable(C.Name, C.Guid);
    }
  }
  O.Boot.Variables = O.Variables;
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

VOID ObserveNvsPage() {
  for (UINTN I = 0; I < Recorder.CallCount; ++I) {
    const CallRecord &C = Recorder.Calls[I];
    if (C.Which == Service::AllocatePages && C.Args[1] == EfiACPIMemoryNVS && C.Status == EFI_SUCCESS) {
      O.Boot.Nvs = {true, C.Out, C.Args[2], MemoryMapTypeAt(C.Out), reinterpret_cast<const UINT8 *>(C.Out)};
      return;
    }
  }
}

// Locating the interface and calling RunHooks: its calls belong in the call list, so this runs
// before the calls are observed.
VOID ObserveHookInterface() {
  HookInterfaceRecord *Interface = nullptr;
  EFI_STATUS Status = H.Boot->LocateProtocol(&HookInterfaceGuid, nullptr, reinterpret_cast<VOID **>(&Interface));
  if (EFI_ERROR(Status)) {
    return;
  }
  EFI_HANDLE Handles[8];
  UINTN Size = sizeof Handles;
  EFI_STATUS Located = H.Boot->LocateHandle(ByProtocol, &HookInterfaceGuid, nullptr, &Size, Handles);
  UINTN Count = EFI_ERROR(Located) ? 0 : Size / sizeof(EFI_HANDLE);
  O.Boot.Hook = {true, Count, Count > 0 && Interface->Handle == Handles[0]};
  O.HookInterfaceInImage = InImage(reinterpret_cast<UINT64>(Interface));
  O.RunHooksInImage = InImage(reinterpret_cast<UINT64>(Interface->RunHooks));
  // Calling it is the proof that it is callable; this build's interface list is empty.
  Recorder.Step = "readback";
  Recorder.StepOrdinal = 0;
  bool Callable = !H.Unloaded && O.RunHooksInImage;
  if (Callable) {
    Recorder.Context = CallContextRunHooks;
    Interface->RunHooks(0);
    Recorder.Context = CallContextNone;
  }
  O.RunHooksReturned = Callable;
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

VOID ObserveConfigurationTable() {
  for (UINTN T = 0; T < H.System->NumberOfTableEntries && O.Boot.TableCount < TableCapacity; ++T) {
    const EFI_CONFIGURATION_TABLE &E = H.System->ConfigurationTable[T];
    if (!InstalledByDriver(E)) {
      continue;
    }
    const auto *Table = static_cast<const UINT8 *>(E.VendorTable);
    // The driver's copy comes from its own pool: boot-services data in the memory map.
    O.Tables[O.Boot.TableCount++] = {E.VendorGuid, Table,
                                     Table != nullptr ? MemoryMapTypeAt(reinterpret_cast<UINT64>(Table)) : -1};
  }
  O.Boot.Tables = O.Tables;
}

// What only the firmware run has: the harness's own progress, and the facts about the driver's
// image that must hold for the report to mean anything.
VOID ReportHarness(JsonWriter &J) {
  J.BeginObject("harness");
  if (H.BoardError != nullptr) {
    J.String("board_error", H.BoardError);
    J.Number("board_error_line", H.BoardErrorLine);
  }
  J.Hex("ecam_base", Recorder.EcamBase);
  J.Number("ecam_base_token", PciExpressBaseToken);
  J.Status("pcd_locate_status", H.PcdStatus);
  J.Status("volume_status", H.VolumeStatus);
  J.Bool("pcd_wrapped", Recorder.PcdWrapped);
  J.Status("setup_store_status", H.SetupStoreStatus);
  J.Hex("image_base", Recorder.ImageBase);
  J.Hex("image_size", Recorder.ImageSize);
  J.Status("load_status", H.LoadStatus);
  J.Hex("preferred_image_base", H.PreferredImageBase);
  J.Number("relocations_size", H.RelocationsSize);
  if (Recorder.ImageSize != 0) {
    // After an unload the image's pages are free memory again.
    INT64 Type = MemoryMapTypeAt(Recorder.ImageBase);
    const char *Name = Type < 0 ? nullptr : report::MemoryTypeName(static_cast<UINT64>(Type));
    J.String("image_memory_map_type", Name != nullptr ? Name : "none");
  }
  J.Bool("calls_overflowed", Recorder.CallsOverflowed);
  J.Bool("hook_interface_in_image", O.HookInterfaceInImage);
  J.Bool("run_hooks_in_image", O.RunHooksInImage);
  J.Bool("run_hooks_returned", O.RunHooksReturned);
  J.BeginArray("event_notify_in_image");
  for (UINTN I = 0; I < Recorder.EventCount; ++I) {
    J.Bool(nullptr, O.NotifyInImage[I]);
  }
  J.EndArray();
  J.EndObject();
}

VOID Report() {
  ObserveHookInterface();  // first: it calls RunHooks, whose calls belong in the call list
  ObserveNvsPage();
  ObserveVariables();
  ObserveConfigurationTable();
  ObserveEvents();
  ObserveCalls();
  O.Boot.EntryRan = H.EntryRan;
  O.Boot.EntryStatus = H.EntryStatus;
  O.Boot.Unloaded = H.Unloaded;
  O.Boot.Steps = H.StepsRun;
  O.Boot.StepCount = H.StepsRunCount;
  O.Boot.WithRawArguments = true;
  static report::ObservedFault Faults[8];
  UINTN FaultCount = 0;
  const FaultRule *Rules = InjectedFaults(&FaultCount);
  for (UINTN I = 0; I < FaultCount && I < sizeof Faults / sizeof Faults[0]; ++I) {
    Faults[I] = {ServiceName(Rules[I].Which), Rules[I].Call, Rules[I].Status};
  }
  O.Boot.Faults = Faults;
  O.Boot.FaultCount = FaultCount;
  if (H.Plan.HasSetup) {
    O.Boot.SetupBefore = H.Plan.Setup;
    O.Boot.SetupBeforeSize = H.Plan.SetupSize;
  }
  O.Boot.StationAddress = OnboardLanStationAddress();

  JsonWriter J(SerialSink());
  J.Raw(ReportBegin);
  J.BeginObject();
  // The verdict first, as in the simulator's document; the harness's own keys follow it.
  report::WriteVerdict(J, O.Boot);
  ReportHarness(J);
  report::WriteBootReport(J, O.Boot, false);
  static report::ObservedAreas Areas;
  ObserveBoard(Areas);
  report::WriteAreas(J, Areas, O.Boot);
  ReportLegacySide(J);
  ReportAcpiSide(J);
  ReportOnboardLan(J);
  ReportSetupSide(J);
  ReportDevicesSide(J);
  J.EndObject();
  J.Raw(ReportEnd);
}

}  // namespace
}  // namespace harness

// ---- The same board, recorder and report inside a dispatched boot ------------------------------
// The companion driver (qemu/companion/) links this file and drives it from points of the real
// boot: the DXE core starts the driver, the firmware's PCI bus driver and boot manager make the
// steps that the application above plays itself (qemu/harness/harness_session.h).

namespace harness {

VOID SessionStart(EFI_HANDLE Self, EFI_SYSTEM_TABLE *System, FileProtocol *BoardFiles, UINT64 EcamBase) {
  H.Self = Self;
  H.System = System;
  H.Boot = System->BootServices;
  H.Root = BoardFiles;
  Recorder.Context = CallContextNone;
  Recorder.EcamBase = EcamBase;
  H.PcdStatus = InstallRecorder(System);
  if (BoardFiles == nullptr) {
    H.BoardError = "the machine hands over no board files";
  } else {
    LoadBoard();
  }
  if (H.BoardError == nullptr) {
    StoreSetup();
    InstallBoard(H.Boot, H.Plan);
  }
}

const char *SessionBoardError() { return H.BoardError; }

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

VOID SessionDriverLoaded(EFI_HANDLE Driver, const EFI_LOADED_IMAGE_PROTOCOL &Image) {
  H.Driver = Driver;
  H.LoadStatus = EFI_SUCCESS;
  H.EntryRan = true;
  ReadPeHeader(static_cast<const UINT8 *>(Image.ImageBase), Image.ImageSize);
  SetDriverImage(reinterpret_cast<UINT64>(Image.ImageBase), Image.ImageSize);
  SessionNoteStep("entry");
  Recorder.Context = CallContextEntry;
}

// The unloaded driver's image size: recording stops at the unload (the DXE core loads the next
// images into the freed pages, and their calls would look like the driver's), and the report
// judges the driver's addresses against the image it had.
UINT64 UnloadedImageSize;

VOID SessionDriverReturned(bool StillLoaded) {
  Recorder.Context = CallContextNone;
  H.Unloaded = !StillLoaded;
  if (H.Unloaded) {
    UnloadedImageSize = Recorder.ImageSize;
    SetDriverImage(Recorder.ImageBase, 0);
  }
  // The DXE core keeps a driver whose entry succeeded and unloads one whose entry failed; a failed
  // entry's status is that of the driver's last failed call there (its installations').
  H.EntryStatus = EFI_SUCCESS;
  for (UINTN I = 0; H.Unloaded && I < Recorder.CallCount; ++I) {
    const CallRecord &C = Recorder.Calls[I];
    if (C.Context == CallContextEntry && C.HasStatus && EFI_ERROR(C.Status)) {
      H.EntryStatus = C.Status;
    }
  }
}

VOID SessionReport() {
  if (H.Unloaded && UnloadedImageSize != 0) {
    SetDriverImage(Recorder.ImageBase, UnloadedImageSize);
  }
  Report();
}

}  // namespace harness

// The harness's side of the boot script's steps (models/boot_script.h).
namespace models::env {

using harness::H;

VOID BeginStep(const ScriptStepPlan &Step) {
  harness::Recorder.Step = Step.Name;
  harness::SetDevicesStep(Step.Name);
  if (H.StepsRunCount < harness::StepCapacity) {
    H.StepsRun[H.StepsRunCount++] = Step.Name;
    harness::Recorder.StepOrdinal = H.StepsRunCount;
  } else {
    harness::Recorder.StepOrdinal = 0;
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
