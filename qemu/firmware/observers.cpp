// The report's read-back: what the driver left in the firmware (its variables, the NVS page and its
// memory type, HookInterface, its events' watches and closing, its configuration-table entries),
// read at the end of the run and written with the recorder's own records by the one report writer.
#include "driver/platform/hook_interface_protocol.h"
#include "driver/platform/setup_variable.h"
#include "qemu/firmware/board.h"
#include "qemu/firmware/recorder.h"
#include "qemu/firmware/serial_writer.h"
#include "qemu/firmware/service_wrappers.h"
#include "qemu/firmware/session_state.h"
#include "report/area_report.h"
#include "report/boot_report.h"
#include "report/names.h"

namespace fwside {
namespace {

SessionState &H = Session;

constexpr UINTN ReadBackCapacity = 4096;

const char *const ReportBegin = "\n=====BOARD-E2E-REPORT-BEGIN=====";
const char *const ReportEnd = "\n=====BOARD-E2E-REPORT-END=====\n";

bool InImage(UINT64 Address) { return InDriverImage(Address); }

constexpr UINTN VariableCapacity = 16;
constexpr UINTN TableCapacity = 16;

// The report's records beyond the recorder's own, and what they point to.
struct Observations {
  report::ObservedBoot Boot;
  bool NotifyInImage[EventCapacity];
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

bool IsCreation(const ObservedCall &C) {
  return (C.Member == MemberId::CreateEvent || C.Member == MemberId::CreateEventEx) && C.HasStatus &&
         C.Status == EFI_SUCCESS && !C.Injected;
}

// The span of the call record in which the driver's event of that index is the one its handle
// names: from the call that created it to the next creation that got the same handle (firmware
// hands a closed event's memory to the next event).
VOID EventSpan(UINTN Index, UINTN *First, UINTN *End) {
  EFI_EVENT Event = Recorder.EventHandles[Index].Event;
  UINTN Seen = 0;
  *First = 0;
  *End = Recorder.CallCount;
  for (UINTN I = 0; I < Recorder.CallCount; ++I) {
    const ObservedCall &C = Recorder.Calls[I];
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

// The recorder's call records are the report's.
VOID ObserveCalls() {
  O.Boot.Calls = Recorder.Calls;
  O.Boot.CallCount = Recorder.CallCount;
}

// The recorder's event records, completed from the calls: the protocols whose installation
// signals each, and whether the driver closed it.
VOID ObserveEvents() {
  for (UINTN I = 0; I < Recorder.EventCount; ++I) {
    report::ObservedEvent &X = Recorder.Events[I];
    EFI_EVENT Event = Recorder.EventHandles[I].Event;
    X.WatchCount = 0;
    X.Closed = false;
    O.NotifyInImage[I] = InImage(Recorder.EventHandles[I].Notify);
    UINTN First, End;
    EventSpan(I, &First, &End);
    for (UINTN C = First; C < End; ++C) {
      const ObservedCall &R = Recorder.Calls[C];
      if (R.Member == MemberId::RegisterProtocolNotify && R.Args[1] == reinterpret_cast<UINT64>(Event) &&
          R.Status == EFI_SUCCESS && X.WatchCount < report::ObservedWatchCapacity) {
        X.Watches[X.WatchCount++] = R.Guid;
      }
      if (R.Member == MemberId::CloseEvent && R.Args[0] == reinterpret_cast<UINT64>(Event) && R.Status == EFI_SUCCESS) {
        X.Closed = true;
      }
    }
  }
  O.Boot.Events = Recorder.Events;
  O.Boot.EventCount = Recorder.EventCount;
  O.Boot.Notifications = Recorder.Notifications;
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
    const ObservedCall &C = Recorder.Calls[I];
    const CHAR16 *Name = WideNameOf(C);
    if ((C.Member != MemberId::SetVariable && C.Member != MemberId::GetVariable) || Name[0] == 0) {
      continue;
    }
    bool Seen = SameName(Name, u"Setup") && GuidEquals(C.Guid, SetupVariableGuid);
    for (UINTN P = 0; P < I && !Seen; ++P) {
      const ObservedCall &Earlier = Recorder.Calls[P];
      Seen = (Earlier.Member == MemberId::SetVariable || Earlier.Member == MemberId::GetVariable) &&
             SameName(WideNameOf(Earlier), Name) && GuidEquals(Earlier.Guid, C.Guid);
    }
    if (!Seen) {
      ObserveVariable(Name, C.Guid);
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
    const ObservedCall &C = Recorder.Calls[I];
    if (C.Member == MemberId::AllocatePages && C.Args[1] == EfiACPIMemoryNVS && C.Status == EFI_SUCCESS) {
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
    Recorder.Context = report::CodeContext::RunHooks;
    Interface->RunHooks(0);
    Recorder.Context = report::CodeContext::None;
  }
  O.RunHooksReturned = Callable;
}

// An entry the driver installed: its GUID was the argument of one of the driver's successful
// InstallConfigurationTable calls. (The firmware adds entries of its own during the run, for
// example its memory-attributes table at ready-to-boot; those are not the driver's.)
bool InstalledByDriver(const EFI_CONFIGURATION_TABLE &E) {
  for (UINTN I = 0; I < Recorder.CallCount; ++I) {
    const ObservedCall &C = Recorder.Calls[I];
    if (C.Member == MemberId::InstallConfigurationTable && C.Status == EFI_SUCCESS && GuidEquals(E.VendorGuid, C.Guid)) {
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

// "harness", what only the firmware run has: the harness's own progress, the facts about the
// driver's image that must hold for the report to mean anything, and the board's models as
// installed. Every key is a row of report/report_shape.cpp; what areas holds is not written again.
VOID ReportHarness(JsonWriter &J) {
  J.BeginObject("harness");
  if (H.BoardError != nullptr) {
    J.String("board_error", H.BoardError);
    J.Number("board_error_line", H.BoardErrorLine);
  }
  J.Hex("ecam_base", Recorder.EcamBase);
  J.Hex("ecam_base_token", PciExpressBaseToken);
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
    if (Name != nullptr) {
      J.String("image_memory_map_type", Name);
    } else {
      J.Null("image_memory_map_type");
    }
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
  // The board's models as the harness installed them: their install statuses and what only the
  // firmware run can see of them.
  ReportLegacySide(J);
  ReportAcpiSide(J);
  ReportOnboardLan(J);
  ReportSetupSide(J);
  ReportDevicesSide(J);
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
  O.Boot.Faults = Recorder.Faults;
  O.Boot.FaultCount = Recorder.FaultCount;
  if (H.Plan.HasSetup) {
    O.Boot.SetupBefore = H.Plan.Setup;
    O.Boot.SetupBeforeSize = H.Plan.SetupSize;
  }
  O.Boot.StationAddress = OnboardLanStationAddress();

  JsonWriter J(SerialSink());
  J.Raw(ReportBegin);
  J.BeginObject();
  // The verdict first, as in the simulator's document; what only the firmware run sees is "harness".
  report::WriteVerdict(J, O.Boot);
  ReportHarness(J);
  report::WriteBootReport(J, O.Boot, false);
  static report::ObservedAreas Areas;
  ObserveBoard(Areas);
  report::WriteAreas(J, Areas, O.Boot);
  J.EndObject();
  J.Raw(ReportEnd);
}

}  // namespace

VOID WriteSessionReport() { Report(); }

}  // namespace fwside
