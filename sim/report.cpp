#include "sim/report.h"

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "driver/platform/hook_interface_protocol.h"
#include "models/observe.h"
#include "report/area_report.h"
#include "report/boot_report.h"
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
    if (P.Type != EfiACPIMemoryNVS) {
      continue;
    }
    INT64 MapType = -1;
    for (const auto &D : S.Fw().MemoryMap()) {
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
  std::vector<std::vector<UINT8>> ReportWrites;  // register, value pairs of each mailbox report
  std::vector<std::vector<report::ObservedMailboxReport>> SlotReports;
  std::vector<report::ObservedMailboxReport> TableReports;
  std::vector<report::ObservedSlot> Slots;
};

uint64_t HexNumber(const json &Text) { return std::stoull(Text.get<std::string>(), nullptr, 16); }

std::vector<uint8_t> HexBytes(const json &Text) {
  std::string T = Text.get<std::string>();
  std::vector<uint8_t> Out;
  for (size_t I = 0; I + 1 < T.size(); I += 2) {
    Out.push_back(static_cast<uint8_t>(std::stoul(T.substr(I, 2), nullptr, 16)));
  }
  return Out;
}

report::ObservedLocation Observed(const PciLocation &L) { return {true, L.Bus, L.Device, L.Function}; }

// The onboard LAN controller, as its component reported it (Parts: the components' report).
void ObserveLan(const json &Parts, SimAreaObservations &O) {
  if (!Parts.contains("onboard_lan") || !Parts["onboard_lan"]["present"].get<bool>()) {
    return;
  }
  const json &L = Parts["onboard_lan"];
  report::ObservedLan &X = O.Areas.Lan;
  X.Present = true;
  X.VendorId = static_cast<UINT16>(HexNumber(L["vendor_id"]));
  X.ClassCode = static_cast<UINT32>(std::stoul(L["class_code"].get<std::string>(), nullptr, 16));
  X.CommandAtStart = static_cast<UINT8>(HexNumber(L["command_at_start"]));
  X.CommandAtEnd = static_cast<UINT8>(HexNumber(L["command_at_end"]));
  std::vector<uint8_t> Station = HexBytes(L["station_address"]);
  std::memcpy(X.StationAddress, Station.data(), std::min(Station.size(), sizeof X.StationAddress));
  for (const auto &W : L["command_writes"]) {
    O.CommandWrites.push_back(static_cast<UINT8>(HexNumber(W["command_low_byte"])));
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
  if ((Offset & 0xFFF) != 0) {
    return Current;
  }
  PciLocation L{static_cast<uint8_t>(Offset >> 20), static_cast<uint8_t>((Offset >> 15) & 0x1F),
                static_cast<uint8_t>((Offset >> 12) & 7)};
  size_t First = Records.size();
  for (size_t I = 0; I < Records.size(); ++I) {
    const auto &R = Records[I];
    if (PciLocation{R.BridgeBus, static_cast<uint8_t>(R.BridgeDevice & 0x1F), static_cast<uint8_t>(R.BridgeFunction & 7)} != L) {
      continue;
    }
    if (Current != Records.size() && I > Current) {
      return I;
    }
    First = std::min(First, I);
  }
  return First == Records.size() ? Current : First;
}

// The slot table's records, what answers behind each, and which mailbox reports the driver made for
// which: a report is for the record whose bridge was examined last before it was submitted, within
// the same notification; the summary (kind 0) is for the table as a whole.
void ObserveSlots(Simulator &S, SimAreaObservations &O) {
  const SlotTableDescription &T = S.Board().Devices.Slots;
  auto *Mailbox = S.Component<BoardController>();
  if (!T.Present || S.Component<SlotTableComponent>() == nullptr) {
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
    for (const auto &Rep : Mailbox->Reports()) {
      std::vector<UINT8> Pairs;
      for (const auto &[Reg, Value] : Rep.Writes) {
        Pairs.push_back(Reg);
        Pairs.push_back(Value);
      }
      O.ReportWrites.push_back(std::move(Pairs));
    }
    size_t I = 0;
    for (const auto &Rep : Mailbox->Reports()) {
      report::ObservedMailboxReport X{O.ReportWrites[I].data(), O.ReportWrites[I].size() / 2};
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
void ObserveBoard(Simulator &S, const json &Parts, SimAreaObservations &O) {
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
  if (Parts.contains("board_controller")) {
    O.IndexPortBytes = HexBytes(Parts["board_controller"]["index_port_bytes"]);
    O.DataPortBytes = HexBytes(Parts["board_controller"]["data_port_bytes"]);
    D.MailboxSeen = true;
  }
  D.IndexPortBytes = O.IndexPortBytes.data();
  D.IndexPortCount = O.IndexPortBytes.size();
  D.DataPortBytes = O.DataPortBytes.data();
  D.DataPortCount = O.DataPortBytes.size();
  D.Connects = O.Connects.data();
  D.ConnectCount = O.Connects.size();
  ObserveLan(Parts, O);
}

}  // namespace

json BuildReport(Simulator &S, bool WithTrace) {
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

  json Parts;
  for (const auto &P : S.Components()) {
    P->Report(S, Parts);
  }
  std::string Text;
  report::JsonWriter J({[](VOID *Context, const char *Bytes, UINTN Length) {
                          static_cast<std::string *>(Context)->append(Bytes, Length);
                        },
                        &Text});
  J.BeginObject();
  J.String("board", S.Board().Name.c_str());
  J.String("firmware_profile", S.Board().Firmware.Name.c_str());
  SimAreaObservations Areas;
  ObserveBoard(S, Parts, Areas);
  ObserveLanBars(S, Areas);
  ObserveSlots(S, Areas);
  B.StationAddress = Areas.Areas.Lan.Present ? Areas.Areas.Lan.StationAddress : nullptr;
  report::WriteBootReport(J, B);
  report::WriteAreas(J, Areas.Areas, B);
  J.EndObject();
  json R = json::parse(Text);
  R["virtual_time_us"] = S.Fw().VirtualMicroseconds();
  R.update(Parts);
  if (WithTrace) {
    R["trace"] = FormatTrace(S.Log().All(), S.Board().PciExpressBase);
  }
  return R;
}
std::string RenderTextReport(Simulator &S, const json &R) {
  std::ostringstream Out;
  Out << "Board " << R["board"].get<std::string>() << " (firmware profile " << R["firmware_profile"].get<std::string>()
      << ")\n";
  const json &Verdict = R["verdict"];
  Out << "Verdict: entry point " << Verdict["entry"].get<std::string>()
      << (Verdict["unloaded"].get<bool>() ? " (driver unloaded by the firmware)" : "") << "; "
      << Verdict["violations"] << " invariant violation(s)";
  if (Verdict["violations_caused_by_faults"].get<unsigned>() != 0) {
    Out << " and " << Verdict["violations_caused_by_faults"] << " caused by injected faults";
  }
  Out << "\n";
  if (Verdict["faults"].empty()) Out << "  no fault injected\n";
  for (const auto &F : Verdict["faults"]) {
    Out << "  fault: " << F["service"].get<std::string>() << " call "
        << (F["call"].get<unsigned>() == 0 ? std::string("every") : std::to_string(F["call"].get<unsigned>()))
        << " -> " << F["status"].get<std::string>() << (F["fired"].get<bool>() ? ", fired" : ", NEVER FIRED") << "\n";
  }
  Out << "\nVariables written by the driver:\n";
  if (R["variables_written"].empty()) Out << "  none\n";
  for (const auto &V : R["variables_written"]) {
    Out << "  \"" << V["name"].get<std::string>() << "\" " << V["guid_name"].get<std::string>() << " {"
        << V["guid"].get<std::string>() << "} attributes " << V["attributes"] << ", " << V["size"] << " byte(s): ";
    if (V["name"] == "Setup" && R.contains("setup_changes")) {
      // The whole record is in the JSON report; the text shows what the boot changed in it.
      Out << "changed bytes below";
    } else {
      Out << V["data"].get<std::string>();
    }
    Out << " -> " << V["status"].get<std::string>() << "\n";
  }
  if (R.contains("setup_changes")) {
    Out << "\n\"Setup\" against the record stored before the boot:";
    if (R["setup_changes"].empty()) Out << " unchanged";
    Out << "\n";
    for (const auto &C : R["setup_changes"]) {
      Out << "  offset " << std::stoul(C["address"].get<std::string>(), nullptr, 16) << ": "
          << C["before"].get<std::string>() << " -> " << C["after"].get<std::string>() << "\n";
    }
  }
  Out << "\nShared NVS page:\n";
  const json &P = R["nvs_page"];
  if (!P["allocated"].get<bool>()) {
    Out << "  not allocated\n";
  } else {
    Out << "  " << P["address"].get<std::string>() << ", " << P["pages"] << " page(s) of "
        << P["memory_map_type"].get<std::string>() << ", below 4 GiB: "
        << (P["below_4gib"].get<bool>() ? "yes" : "no") << "\n  first bytes: " << P["first_bytes"].get<std::string>()
        << " (" << P["cleared_bytes"] << " leading zero bytes)\n";
  }
  Out << "\nEvents and notifications armed by the driver:\n";
  for (const auto &E : R["events"]) {
    Out << "  event " << E["index"] << ": " << E.value("function", E["notify"].get<std::string>()) << " at TPL "
        << E["tpl"];
    if (E.contains("group")) Out << ", group " << E["group"].get<std::string>();
    if (E.contains("protocol_notify")) {
      for (const auto &G : E["protocol_notify"]) Out << ", on installation of " << G.get<std::string>();
    }
    Out << ", ran " << E["runs"] << " time(s)" << (E["closed"].get<bool>() ? ", closed" : "") << "\n";
  }
  Out << "\nHook interface: ";
  const json &H = R["hook_interface"];
  if (H["installed"].get<bool>()) {
    Out << "installed on " << H["handles"] << " handle(s)"
        << (H["handle_matches"].get<bool>() ? " (Handle member matches)" : " (Handle member DIFFERS)") << "\n";
  } else {
    Out << "not installed\n";
  }
  Out << "\nNotifications run:\n";
  if (R["notifications"].empty()) Out << "  none\n";
  for (const auto &N : R["notifications"]) {
    Out << "  " << N.value("function", std::string("a driver function")) << " (event " << N["event"] << ", TPL " << N["tpl"]
        << ") during " << N["during_step"].get<std::string>() << "\n";
  }
  Out << "\nConfiguration table:\n";
  if (R["configuration_table"].empty()) Out << "  empty\n";
  for (const auto &C : R["configuration_table"]) {
    Out << "  " << C["guid_name"].get<std::string>() << " {" << C["guid"].get<std::string>() << "}\n";
  }
  Out << "\nVariables stored at the end of the boot:\n";
  for (const auto &V : R["variables"]) {
    std::string Data = V["data"].get<std::string>();
    Out << "  \"" << V["name"].get<std::string>() << "\" " << V["guid_name"].get<std::string>() << " attributes "
        << V["attributes"] << ", " << V["size"] << " byte(s): " << (Data.size() > 64 ? Data.substr(0, 64) + "..." : Data)
        << "\n";
  }
  for (const auto &P : S.Components()) {
    P->RenderText(R, Out);
  }
  Out << "\nVirtual time: " << R["virtual_time_us"] << " us\n";
  Out << "\nInvariant violations: " << (R["violations"].empty() ? "none" : std::to_string(R["violations"].size()))
      << "\n";
  for (const auto &V : R["violations"]) {
    Out << "  [" << V["kind"].get<std::string>() << "] " << V["message"].get<std::string>()
        << (V["caused_by_injected_fault"].get<bool>() ? " (consequence of an injected fault)" : "") << "\n";
  }
  if (R.contains("trace")) {
    Out << "\nTrace:\n";
    for (const auto &T : R["trace"]) {
      Out << "  " << T.get<std::string>() << "\n";
    }
  }
  return Out.str();
}

}  // namespace sim
