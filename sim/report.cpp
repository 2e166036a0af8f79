#include "sim/report.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

#include "driver/platform/board_controller_mailbox.h"
#include "driver/platform/hook_interface_protocol.h"
#include "models/observe.h"
#include "report/area_report.h"
#include "report/boot_report.h"
#include "report/report_shape.h"
#include "sim/components/board_controller.h"
#include "sim/components/onboard_lan.h"
#include "sim/components/pci_io_provider.h"
#include "sim/components/slot_table_component.h"
#include "sim/efi_names.h"
#include "sim/symbols.h"

namespace sim {

using nlohmann::json;

namespace {

// The services whose last traced argument is what an in/out argument held on entry.
bool TracesInValue(const std::string &Name) {
  return Name == "AllocatePages" || Name == "LocateHandle" || Name == "GetVariable";
}


// The simulator's records of one boot, seen as the report's observed records. The vectors own
// what the records point to, so they outlive the writing.
struct SimObservations {
  // Its array pointers are set in BuildReport, after the vectors below have stopped growing.
  report::ObservedBoot Boot{};
  std::vector<const char *> Steps;
  std::vector<report::ObservedCall> Calls;
  std::vector<std::string> StepOfCall;
  std::vector<report::ObservedEvent> Events;
  std::vector<std::string> NotifyNames;
  std::vector<report::ObservedNotification> Notifications;
  std::vector<std::string> NotificationNames;
  std::vector<std::string> VariableNames;
  std::vector<report::ObservedVariable> Variables;
  std::vector<report::ObservedTable> Tables;
  std::vector<report::ObservedViolation> Violations;
};

// Returns the driver's event number Index in list order, counting from 0 and skipping events of
// other owners; nullptr when there are not that many.
const EventRecord *DriverEvent(Simulator &S, size_t Index) {
  size_t Seen = 0;
  for (const auto &E : S.Fw().Events()) {
    if (E->Owner == ImageOwner::Driver && Seen++ == Index) {
      return E.get();
    }
  }
  return nullptr;
}

void ObserveEvents(Simulator &S, SimObservations &O) {
  for (const auto &E : S.Fw().Events()) {
    if (E->Owner == ImageOwner::Driver) {
      // An event without a notify function still gets an entry, so that a position here equals the
      // position in Events. The names are all stored before the second loop takes c_str pointers,
      // because growth of the vector can move the characters of short strings.
      O.NotifyNames.push_back(E->Notify != nullptr ? FunctionName(reinterpret_cast<const void *>(E->Notify)) : "");
    }
  }
  size_t Index = 0;
  for (const auto &E : S.Fw().Events()) {
    if (E->Owner != ImageOwner::Driver) {
      continue;
    }
    report::ObservedEvent X{};
    X.Type = E->Type;
    X.Tpl = E->Tpl;
    X.HasNotify = E->Notify != nullptr;
    X.NotifyName = X.HasNotify ? O.NotifyNames[Index].c_str() : nullptr;
    X.HasGroup = E->Group.has_value();
    if (E->Group) {
      X.Group = *E->Group;
    }
    for (const auto &R : S.Fw().Registrations()) {
      if (R->Event == E.get() && X.WatchCount < report::ObservedWatchCapacity) {
        X.Watches[X.WatchCount++] = R->Protocol;
      }
    }
    X.Closed = E->Closed;
    X.Runs = E->Runs;
    O.Events.push_back(X);
    ++Index;
  }
}

void ObserveCalls(Simulator &S, SimObservations &O) {
  // A notification's calls carry its function's name; the driver's event with that function
  // (the latest, when several share one) is the context.
  std::map<std::string, size_t> EventOfFunction;
  for (size_t I = 0; I < O.NotifyNames.size(); ++I) {
    if (!O.NotifyNames[I].empty()) {
      EventOfFunction[O.NotifyNames[I]] = I;
    }
  }
  std::map<uint64_t, size_t> EventIndexById;
  {
    size_t Index = 0;
    for (const auto &E : S.Fw().Events()) {
      if (E->Owner == ImageOwner::Driver) {
        EventIndexById[E->Id] = Index++;
      }
    }
  }
  size_t Creations = 0;
  const std::string *Step = nullptr;
  static const std::string NoStep;
  // Two passes: the strings the records point to must stop moving before pointers are taken.
  for (const auto &R : S.Log().All()) {
    if (R.What == TraceRecord::Kind::Notify) {
      auto Found = EventIndexById.find(R.Args[0]);
      O.NotificationNames.push_back(FunctionName(reinterpret_cast<const void *>(R.Args[2])));
      O.Notifications.push_back({Found != EventIndexById.end() ? Found->second : R.Args[0], R.Args[1], nullptr,
                                 nullptr, 0});
    }
  }
  size_t Notification = 0;
  size_t StepOrdinal = 0;
  for (const auto &R : S.Log().All()) {
    if (R.What == TraceRecord::Kind::Step) {
      Step = &R.Name;
      ++StepOrdinal;
      continue;
    }
    if (R.What == TraceRecord::Kind::Notify) {
      O.Notifications[Notification].Step = (Step != nullptr ? *Step : NoStep).c_str();
      O.Notifications[Notification].StepOrdinal = StepOrdinal;
      O.Notifications[Notification].Function = O.NotificationNames[Notification].c_str();
      ++Notification;
      continue;
    }
    if (R.What != TraceRecord::Kind::Call) {
      continue;
    }
    report::ObservedCall C{};
    C.Member = report::MemberNamed(R.Name.c_str());
    size_t Count = R.Args.size();
    if (TracesInValue(R.Name) && Count > 0) {
      C.In = R.Args[--Count];
    }
    C.ArgCount = Count < 8 ? Count : 8;
    for (size_t A = 0; A < C.ArgCount; ++A) {
      C.Args[A] = R.Args[A];
    }
    C.HasStatus = C.Member < report::MemberId::Count && report::MemberOf(C.Member).Result == report::Returns::Status;
    C.Status = R.Status;
    C.Injected = R.Injected;
    if (C.Member < report::MemberId::Count && report::MemberOf(C.Member).Result == report::Returns::Value) {
      C.Out = R.Value;
    }
    bool Creation = C.Member == report::MemberId::CreateEvent || C.Member == report::MemberId::CreateEventEx;
    if (Creation && R.Status == EFI_SUCCESS && !R.Injected) {
      C.Out = reinterpret_cast<uint64_t>(DriverEvent(S, Creations++));
    }
    static const EFI_GUID NoGuid{};
    C.HasGuid = !GuidEquals(R.Guid, NoGuid);
    C.Guid = R.Guid;
    C.Name = R.Text.empty() ? nullptr : R.Text.c_str();
    C.Data = R.Data.data();
    C.DataLength = R.Data.size();
    C.Step = (Step != nullptr ? *Step : NoStep).c_str();
    C.StepOrdinal = StepOrdinal;
    if (R.Context == "DriverEntry") {
      C.Context = report::CodeContext::Entry;
    } else if (R.Context == "RunInterfaceHooks") {
      C.Context = report::CodeContext::RunHooks;
    } else if (auto Found = EventOfFunction.find(R.Context); Found != EventOfFunction.end()) {
      C.Context = report::CodeContext::Notification;
      C.ContextEvent = Found->second;
    }
    O.Calls.push_back(C);
  }
}

void ObserveVariables(Simulator &S, SimObservations &O) {
  for (const auto &[Key, V] : S.Fw().Variables()) {
    // The first loop stores the narrowed names, the second takes pointers to them. The two are
    // matched by position, so the variables must not change in between.
    O.VariableNames.push_back(Narrow(Key.first.c_str()));
  }
  size_t I = 0;
  for (const auto &[Key, V] : S.Fw().Variables()) {
    O.Variables.push_back({O.VariableNames[I++].c_str(), *ParseGuid(Key.second), EFI_SUCCESS, V.Attributes,
                           V.Data.data(), V.Data.size()});
  }
}

void ObserveMemory(Simulator &S, SimObservations &O) {
  for (const auto &P : S.Fw().PageAllocations()) {
    // The first ACPI NVS allocation is the one reported; the loop stops there.
    if (P.Type != EfiACPIMemoryNVS) {
      continue;
    }
    INT64 MapType = -1;
    for (const auto &D : S.Fw().MemoryMap()) {
      // A descriptor covers PhysicalStart up to, but not including, its end: 2 pages of 4096 bytes
      // from 0x1000 cover 0x1000 to 0x2FFF. MapType stays -1 if none covers the base.
      if (P.Base >= D.PhysicalStart && P.Base < D.PhysicalStart + D.NumberOfPages * EFI_PAGE_SIZE) {
        MapType = D.Type;
      }
    }
    O.Boot.Nvs = {true, P.Base, P.Pages, MapType, S.Memory().Ram(P.Base)};
    break;
  }
  const EFI_SYSTEM_TABLE *T = S.Fw().SystemTable();
  for (UINTN I = 0; I < T->NumberOfTableEntries; ++I) {
    const auto &E = T->ConfigurationTable[I];
    // The table's bytes are offered for reading if its first 16 are live pool. Otherwise the
    // pointer is null, and the table is still listed by its GUID.
    const auto *First = S.Fw().IsLivePool(E.VendorTable, 16) ? static_cast<const UINT8 *>(E.VendorTable) : nullptr;
    O.Tables.push_back({E.VendorGuid, First, -1});
  }
  auto Handles = S.Fw().HandlesWith(HookInterfaceGuid);
  if (!Handles.empty()) {
    VOID *Interface = nullptr;
    (void)S.Fw().HandleProtocol(Handles[0], &HookInterfaceGuid, &Interface);
    auto *Record = static_cast<HookInterfaceRecord *>(Interface);
    O.Boot.Hook = {true, Handles.size(), Record->Handle == Handles[0]};
  }
}

// The board's own parts as the simulator's components hold them.
struct SimAreaObservations {
  report::ObservedAreas Areas{};
  std::vector<report::ObservedRemoval> Removals;
  std::vector<report::ObservedBbsEntry> Bbs;
  std::unique_ptr<models::AreaStorage> Storage = std::make_unique<models::AreaStorage>();
  std::vector<UINT8> Pam0Writes;
  std::vector<UINT8> CommandWrites;
  std::vector<uint8_t> IndexPortBytes, DataPortBytes;
  std::vector<report::ObservedConnect> Connects;
  std::vector<std::vector<report::ObservedMailboxReport>> SlotReports;
  std::vector<report::ObservedMailboxReport> TableReports;
  std::vector<report::ObservedSlot> Slots;
};

report::ObservedLocation Observed(const PciLocation &L) { return {true, L.Bus, L.Device, L.Function}; }

// The onboard LAN controller as its component and the machine hold it.
void ObserveLan(Simulator &S, SimAreaObservations &O) {
  auto *Lan = S.Component<OnboardLan>();
  const PciFunction *F = S.Pci().Find(OnboardLanLocation);
  if (Lan == nullptr || F == nullptr) {
    return;
  }
  report::ObservedLan &X = O.Areas.Lan;
  X.Present = true;
  X.VendorId = static_cast<UINT16>(F->Read(0x00, 2));
  X.ClassCode = F->Read(0x09, 3);
  X.CommandAtStart = Lan->CommandByteAtStart();
  X.CommandAtEnd = static_cast<UINT8>(F->Read(0x04, 1));
  const auto &Station = S.Board().AcpiSetup.OnboardLan.StationAddress;
  std::memcpy(X.StationAddress, Station.data(), std::min(Station.size(), sizeof X.StationAddress));
  for (const auto &W : Lan->CommandWrites()) {
    O.CommandWrites.push_back(static_cast<UINT8>(W.Value));
  }
  X.CommandWritesSeen = true;
  X.CommandWrites = O.CommandWrites.data();
  X.CommandWriteCount = O.CommandWrites.size();
}

void ObserveLanBars(Simulator &S, SimAreaObservations &O) {
  const PciFunction *F = S.Pci().Find(OnboardLanLocation);
  if (!O.Areas.Lan.Present || F == nullptr) {
    return;
  }
  O.Areas.Lan.BarsSeen = true;
  for (UINTN I = 0; I < report::PciBarCount; ++I) {
    O.Areas.Lan.Bars[I] = F->Read(static_cast<uint16_t>(0x10 + 4 * I), 4);
  }
}

// The record whose bridge an enhanced configuration read of Offset's register 0 examines: the
// driver walks the table in order reading each bridge's vendor ID first, so the next record with
// that bridge after Current, or the first (a new walk).
size_t RecordExamined(const std::vector<SlotRecordDescription> &Records, uint64_t Offset, size_t Current) {
  // The low 12 bits are the register within a function. A read of another register does not change
  // the record.
  if ((Offset & 0xFFF) != 0) {
    return Current;
  }
  // Enhanced configuration layout: bus from bit 20, device in bits 15 to 19, function in bits 12
  // to 14. Offset 0xE1000 is bus 0, device 0x1C, function 1.
  PciLocation L{static_cast<uint8_t>(Offset >> 20), static_cast<uint8_t>((Offset >> 15) & 0x1F),
                static_cast<uint8_t>((Offset >> 12) & 7)};
  // Records.size() stands for no record, here and in Current.
  size_t First = Records.size();
  for (size_t I = 0; I < Records.size(); ++I) {
    const auto &R = Records[I];
    if (PciLocation{R.BridgeBus, static_cast<uint8_t>(R.BridgeDevice & 0x1F), static_cast<uint8_t>(R.BridgeFunction & 7)} != L) {
      continue;
    }
    // If records 1 and 3 share a bridge, a read with Current 1 selects 3, while a read with
    // Current 3 falls through to First, which is 1.
    if (Current != Records.size() && I > Current) {
      return I;
    }
    First = std::min(First, I);
  }
  // Reading register 0 of a function that is no bridge in the table, such as the device behind
  // one, keeps the current record.
  return First == Records.size() ? Current : First;
}

// The slot table's records, what answers behind each, and which mailbox reports the driver made for
// which: a report is for the record whose bridge was examined last before it was submitted, within
// the same notification; the summary (kind 0) is for the table as a whole.
void ObserveSlots(Simulator &S, SimAreaObservations &O) {
  const SlotTableDescription &T = S.Board().Devices.Slots;
  auto *Mailbox = S.Component<BoardController>();
  if (!T.Table.Present || S.Component<SlotTableComponent>() == nullptr) {
    return;
  }
  const auto &Records = T.Records;
  std::vector<size_t> RecordAtTrace;  // the record examined last, at each trace position
  size_t Current = Records.size();
  uint64_t Base = S.Board().PciExpressBase;
  for (const auto &R : S.Log().All()) {
    if (R.What == TraceRecord::Kind::Notify || R.What == TraceRecord::Kind::Step) {
      Current = Records.size();
    } else if (R.What == TraceRecord::Kind::MemRead && Base != 0 && R.Address >= Base && R.Address - Base < (256ull << 20)) {
      Current = RecordExamined(Records, R.Address - Base, Current);
    }
    RecordAtTrace.push_back(Current);
  }
  O.SlotReports.resize(Records.size());
  if (Mailbox != nullptr) {
    size_t I = 0;
    for (const auto &Rep : Mailbox->Reports()) {
      report::ObservedMailboxReport X{I};
      size_t At = Rep.TracedAt == 0 ? Records.size() : RecordAtTrace[Rep.TracedAt - 1];
      (Rep.Kind == 0 || At == Records.size() ? O.TableReports : O.SlotReports[At]).push_back(X);
      ++I;
    }
  }
  for (size_t I = 0; I < Records.size(); ++I) {
    const auto &R = Records[I];
    report::ObservedSlot X{};
    X.EntryTag = R.EntryTag;
    X.SlotNumber = R.SlotNumber;
    X.BridgeBus = R.BridgeBus;
    X.BridgeDevice = R.BridgeDevice;
    X.BridgeFunction = R.BridgeFunction;
    const PciFunction *Bridge = S.Pci().Find({R.BridgeBus, R.BridgeDevice, R.BridgeFunction});
    X.BridgePresent = Bridge != nullptr;
    if (Bridge != nullptr) {
      X.SecondaryBus = static_cast<UINT8>(Bridge->Read(0x19, 1));
      const PciFunction *Device = S.Pci().Find({X.SecondaryBus, 0, 0});
      X.DevicePresent = Device != nullptr;
      if (Device != nullptr) {
        X.DeviceVendorId = static_cast<UINT16>(Device->Read(0x00, 2));
        X.DeviceClassCode = Device->Read(0x09, 3);
      }
    }
    X.Reports = O.SlotReports[I].data();
    X.ReportCount = O.SlotReports[I].size();
    O.Slots.push_back(X);
  }
  report::ObservedDevices &D = O.Areas.Devices;
  D.SlotsSeen = true;
  D.Slots = O.Slots.data();
  D.SlotCount = O.Slots.size();
  D.SlotReportsSeen = Mailbox != nullptr;
  D.TableReports = O.TableReports.data();
  D.TableReportCount = O.TableReports.size();
}

// The areas as the models saw them (models/observe.h), with what only the simulator shows: the
// chipset's legacy-region register, the mailbox bytes, the controllers connected.
void ObserveBoard(Simulator &S, SimAreaObservations &O) {
  const models::BoardModels &M = S.Models();
  O.Removals.resize(M.Legacy.Removals().Count());
  O.Bbs.resize(M.Bios.Count());
  O.Storage->Removals = O.Removals.data();
  O.Storage->RemovalCapacity = O.Removals.size();
  O.Storage->Bbs = O.Bbs.data();
  O.Storage->BbsCapacity = O.Bbs.size();
  models::ObserveModels(M, O.Areas, *O.Storage);

  // The simulated chipset's register: each open that took effect maps the segment read/write,
  // each close read-only, as Q35's PAM0 takes 0x30 and 0x10.
  auto *Pci = S.Component<PciIoProvider>();
  for (const auto &R : S.Log().All()) {
    if (R.What != TraceRecord::Kind::Call) {
      continue;
    }
    if (R.Status == EFI_SUCCESS && !R.Injected && (R.Name == "OpenLegacyRegion" || R.Name == "CloseLegacyRegion")) {
      O.Pam0Writes.push_back(R.Name == "OpenLegacyRegion" ? 0x30 : 0x10);
    } else if (R.Name == "ConnectController" && R.Args.size() >= 4) {
      auto L = Pci == nullptr ? std::nullopt : Pci->LocationOf(reinterpret_cast<EFI_HANDLE>(R.Args[0]));
      O.Connects.push_back({L ? Observed(*L) : report::ObservedLocation{}, R.Args[3] != 0, R.Status});
    }
  }
  report::ObservedLegacy &L = O.Areas.Legacy;
  L.Pam0Seen = true;
  L.Pam0Writes = O.Pam0Writes.data();
  L.Pam0WriteCount = O.Pam0Writes.size();

  report::ObservedDevices &D = O.Areas.Devices;
  if (auto *Mailbox = S.Component<BoardController>(); Mailbox != nullptr) {
    O.IndexPortBytes = Mailbox->IndexPortBytes();
    O.DataPortBytes = Mailbox->DataPortBytes();
    D.MailboxSeen = true;
  }
  D.IndexPortBytes = O.IndexPortBytes.data();
  D.IndexPortCount = O.IndexPortBytes.size();
  D.DataPortBytes = O.DataPortBytes.data();
  D.DataPortCount = O.DataPortBytes.size();
  D.Connects = O.Connects.data();
  D.ConnectCount = O.Connects.size();
  ObserveLan(S, O);
}

// The trace as the report shows it: the simulator's lines, with each notification numbered as
// "events" numbers the driver's events and each mailbox access decoded.
std::vector<std::string> TraceLines(Simulator &S) {
  const auto &Records = S.Log().All();
  std::vector<std::string> Lines = FormatTrace(Records, S.Board().PciExpressBase);
  std::map<uint64_t, size_t> EventIndexById;
  for (const auto &E : S.Fw().Events()) {
    if (E->Owner == ImageOwner::Driver) {
      EventIndexById.emplace(E->Id, EventIndexById.size());
    }
  }
  unsigned MailboxRegister = 0;
  bool MailboxSelected = false;
  for (size_t I = 0; I < Records.size() && I < Lines.size(); ++I) {
    const TraceRecord &R = Records[I];
    if (R.What == TraceRecord::Kind::Notify && R.Args.size() >= 3) {
      auto Found = EventIndexById.find(R.Args[0]);
      std::string Function = FunctionName(reinterpret_cast<const void *>(R.Args[2]));
      Lines[I] = "notify " + (Found != EventIndexById.end() ? "event " + std::to_string(Found->second) : R.Name) +
                 (Function.empty() ? "" : ": " + Function) + " at " + TplName(R.Args[1]);
    } else if ((R.What == TraceRecord::Kind::IoWrite || R.What == TraceRecord::Kind::IoRead) && R.Width == 8 &&
               (R.Address == BoardMailboxIndexPort || R.Address == BoardMailboxDataPort)) {
      std::string Note;
      if (R.Address == BoardMailboxIndexPort && R.What == TraceRecord::Kind::IoWrite) {
        MailboxRegister = static_cast<unsigned>(R.Value & 0xFF);
        MailboxSelected = true;
        Note = "mailbox selects register " + std::to_string(MailboxRegister);
      } else if (R.Address == BoardMailboxDataPort && MailboxSelected) {
        char Value[8];
        std::snprintf(Value, sizeof Value, "0x%llX", static_cast<unsigned long long>(R.Value & 0xFF));
        bool Status = MailboxRegister == 0 && R.What == TraceRecord::Kind::IoRead;
        bool Submit = MailboxRegister == 0 && R.What == TraceRecord::Kind::IoWrite && (R.Value & 0xFF) == 0x57;
        Note = "mailbox register " + std::to_string(MailboxRegister) +
               (R.What == TraceRecord::Kind::IoWrite ? " <- " : " -> ") + Value +
               (Status ? ((R.Value & 0xFF) == 0 ? " (idle)" : " (busy)") : Submit ? " (submit)" : "");
      }
      if (!Note.empty()) {
        Lines[I] += " [" + Note + "]";
      }
    }
  }
  return Lines;
}

// Every value the writer writes must be a row of the report's description, in the row's notation
// (null only where the row allows it): a key the description does not know is a fault of the
// writer, caught on the first report any test or run writes.
VOID CheckAgainstDescription(VOID *, const char *Path, report::Notation Kind) { CheckReportValue(Path, Kind); }

}  // namespace

void CheckReportValue(const char *Path, report::Notation Kind) {
  static const auto *Rows = [] {
    auto *M = new std::unordered_map<std::string, const report::ReportField *>;
    for (UINTN I = 0; I < report::ReportFieldCount; ++I) {
      M->emplace(report::ReportFields[I].Path, &report::ReportFields[I]);
    }
    return M;
  }();
  auto Found = Rows->find(Path);
  if (Found == Rows->end()) {
    throw std::logic_error(std::string("the report writer wrote \"") + Path + "\", which report/report_shape.cpp does not describe");
  }
  const report::ReportField &F = *Found->second;
  if (Kind != F.Kind && !(Kind == report::Notation::Null && (F.Absence & report::Nullable) != 0)) {
    throw std::logic_error(std::string("the report writer wrote \"") + Path + "\" in another notation than its description's");
  }
}

std::string WriteReport(Simulator &S, bool WithTrace) {
  SimObservations O;
  for (const auto &Step : S.StepsRun) {
    O.Steps.push_back(Step.c_str());
  }
  ObserveEvents(S, O);
  ObserveCalls(S, O);
  ObserveVariables(S, O);
  ObserveMemory(S, O);
  for (const auto &V : S.Fw().Violations) {
    O.Violations.push_back({V.Kind.c_str(), V.Message.c_str(), V.CausedByFault, V.StepOrdinal});
  }
  report::ObservedBoot &B = O.Boot;
  B.EntryRan = S.EntryRan();
  B.EntryStatus = S.EntryStatus();
  B.Unloaded = S.Fw().DriverIsUnloaded();
  B.Steps = O.Steps.data();
  B.StepCount = O.Steps.size();
  B.Variables = O.Variables.data();
  B.VariableCount = O.Variables.size();
  B.Events = O.Events.data();
  B.EventCount = O.Events.size();
  B.Notifications = O.Notifications.data();
  B.NotificationCount = O.Notifications.size();
  B.Tables = O.Tables.data();
  B.TableCount = O.Tables.size();
  B.Calls = O.Calls.data();
  B.CallCount = O.Calls.size();
  B.Violations = O.Violations.data();
  B.ViolationCount = O.Violations.size();
  // The raw arguments are host pointers here: the trace keeps them, so the report stays the same
  // from one run to the next.
  B.WithRawArguments = false;
  std::vector<report::ObservedFault> Faults;
  for (const auto &F : S.Board().Faults) {
    Faults.push_back({report::MemberNamed(F.Service.c_str()), F.Call, F.Status});
  }
  B.Faults = Faults.data();
  B.FaultCount = Faults.size();
  if (S.Board().Setup) {
    B.SetupBefore = S.Board().Setup->data();
    B.SetupBeforeSize = S.Board().Setup->size();
  }

  std::string Text;
  static const report::WriteWatch Description = {CheckAgainstDescription, nullptr};
  report::JsonWriter J({[](VOID *Context, const char *Bytes, UINTN Length) {
                          static_cast<std::string *>(Context)->append(Bytes, Length);
                        },
                        &Text},
                       &Description);
  SimAreaObservations Areas;
  ObserveBoard(S, Areas);
  ObserveLanBars(S, Areas);
  ObserveSlots(S, Areas);
  B.StationAddress = Areas.Areas.Lan.Present ? Areas.Areas.Lan.StationAddress : nullptr;
  J.BeginObject();
  report::WriteVerdict(J, B);
  J.String("board", S.Board().Name.c_str());
  J.String("firmware_profile", S.Board().Firmware.Name.c_str());
  J.Bool("global_variable_namespace_rule", S.Board().Firmware.GlobalVariableNamespaceRule);
  J.Number("virtual_time_us", S.Fw().VirtualMicroseconds());
  report::WriteBootReport(J, B, false);
  report::WriteAreas(J, Areas.Areas, B);
  if (WithTrace) {
    J.BeginArray("trace");
    for (const std::string &Line : TraceLines(S)) {
      J.String(nullptr, Line.c_str());
    }
    J.EndArray();
  }
  J.EndObject();
  return Text;
}

std::string TplName(uint64_t Tpl) {
  switch (Tpl) {
    case TPL_APPLICATION: return "TPL_APPLICATION";
    case TPL_CALLBACK: return "TPL_CALLBACK";
    case TPL_NOTIFY: return "TPL_NOTIFY";
    case TPL_HIGH_LEVEL: return "TPL_HIGH_LEVEL";
    default: return "TPL " + std::to_string(Tpl);
  }
}

json BuildReport(Simulator &S, bool WithTrace) { return json::parse(WriteReport(S, WithTrace)); }

}  // namespace sim
