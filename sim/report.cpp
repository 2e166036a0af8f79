#include "sim/report.h"

#include <cstring>
#include <sstream>

#include "driver/acpi/shared_nvs_buffer.h"
#include "driver/core/hooks.h"
#include "sim/efi_names.h"
#include "sim/symbols.h"

namespace sim {

using nlohmann::json;

namespace {

const char *MemoryTypeName(UINT32 Type) {
  static const char *const Names[] = {"EfiReservedMemoryType", "EfiLoaderCode", "EfiLoaderData",
                                      "EfiBootServicesCode", "EfiBootServicesData", "EfiRuntimeServicesCode",
                                      "EfiRuntimeServicesData", "EfiConventionalMemory", "EfiUnusableMemory",
                                      "EfiACPIReclaimMemory", "EfiACPIMemoryNVS", "EfiMemoryMappedIO",
                                      "EfiMemoryMappedIOPortSpace", "EfiPalCode", "EfiPersistentMemory"};
  return Type < sizeof Names / sizeof Names[0] ? Names[Type] : "other";
}

json Hexes(const std::vector<uint64_t> &Values) {
  json Out = json::array();
  for (uint64_t V : Values) {
    Out.push_back(HexValue(V));
  }
  return Out;
}

json VariablesWritten(Simulator &S) {
  json Out = json::array();
  for (const auto &C : S.Log().Calls("SetVariable")) {
    // Raw arguments: name, GUID, attributes, size, data; the data as copied at the call.
    std::string Data = Hex(C.Data.data(), C.Data.size());
    Out.push_back({{"name", C.Text},
                   {"guid", GuidText(C.Guid)},
                   {"guid_name", GuidName(C.Guid)},
                   {"attributes", C.Args[2]},
                   {"size", C.Args[3]},
                   {"data", Data},
                   {"status", StatusName(C.Status)},
                   {"injected", C.Injected}});
  }
  return Out;
}

json StoredVariables(Simulator &S) {
  json Out = json::array();
  for (const auto &[Key, V] : S.Fw().Variables()) {
    Out.push_back({{"name", Narrow(Key.first.c_str())},
                   {"guid", Key.second},
                   {"guid_name", GuidName(*ParseGuid(Key.second))},
                   {"attributes", V.Attributes},
                   {"size", V.Data.size()},
                   {"data", Hex(V.Data.data(), V.Data.size())}});
  }
  return Out;
}

json NvsPage(Simulator &S) {
  json Page = {{"allocated", false}};
  for (const auto &P : S.Fw().PageAllocations()) {
    if (P.Type != EfiACPIMemoryNVS) {
      continue;
    }
    const uint8_t *Bytes = S.Memory().Ram(P.Base);
    std::string MapType = "none";
    for (const auto &D : S.Fw().MemoryMap()) {
      if (P.Base >= D.PhysicalStart && P.Base < D.PhysicalStart + D.NumberOfPages * EFI_PAGE_SIZE) {
        MapType = MemoryTypeName(D.Type);
      }
    }
    Page = {{"allocated", true},
            {"address", HexValue(P.Base)},
            {"pages", P.Pages},
            {"memory_type", MemoryTypeName(P.Type)},
            {"memory_map_type", MapType},
            {"below_4gib", P.Base + P.Pages * EFI_PAGE_SIZE <= 0x100000000ull},
            {"page_aligned", P.Base % EFI_PAGE_SIZE == 0},
            {"first_bytes", Hex(Bytes, 16)},
            {"cleared_bytes", [&] {
               unsigned N = 0;
               while (N < EFI_PAGE_SIZE && Bytes[N] == 0) ++N;
               return N;
             }()}};
    break;
  }
  return Page;
}

json Events(Simulator &S) {
  json Out = json::array();
  for (const auto &E : S.Fw().Events()) {
    if (E->Owner != ImageOwner::Driver) {
      continue;
    }
    json Item = {{"id", E->Id},
                 {"handle", HexValue(reinterpret_cast<uint64_t>(E.get()))},
                 {"type", HexValue(E->Type)},
                 {"tpl", E->Tpl},
                 {"notify", FunctionName(reinterpret_cast<const void *>(E->Notify))},
                 {"closed", E->Closed},
                 {"runs", E->Runs}};
    if (E->Group) {
      Item["group"] = GuidName(*E->Group);
    }
    json Watched = json::array();
    for (const auto &R : S.Fw().Registrations()) {
      if (R->Event == E.get()) {
        Watched.push_back(GuidName(R->Protocol));
      }
    }
    if (!Watched.empty()) {
      Item["protocol_notify"] = Watched;
    }
    Out.push_back(Item);
  }
  return Out;
}

json Notifications(Simulator &S) {
  json Out = json::array();
  std::string Step;
  for (const auto &R : S.Log().All()) {
    if (R.What == TraceRecord::Kind::Step) {
      Step = R.Name;
    } else if (R.What == TraceRecord::Kind::Notify) {
      Out.push_back({{"event", R.Args[0]},
                     {"tpl", R.Args[1]},
                     {"function", FunctionName(reinterpret_cast<const void *>(R.Args[2]))},
                     {"during_step", Step}});
    }
  }
  return Out;
}

json HookInterfaceReport(Simulator &S) {
  auto Handles = S.Fw().HandlesWith(HookInterfaceGuid);
  if (Handles.empty()) {
    return {{"installed", false}};
  }
  VOID *Interface = nullptr;
  (void)S.Fw().HandleProtocol(Handles[0], &HookInterfaceGuid, &Interface);
  auto *Record = static_cast<HookInterfaceRecord *>(Interface);
  return {{"installed", true},
          {"guid", GuidText(HookInterfaceGuid)},
          {"handle", S.Fw().HandleId(Handles[0])},
          {"handle_matches", Record->Handle == Handles[0]},
          {"run_hooks", FunctionName(reinterpret_cast<const void *>(Record->RunHooks))}};
}

json ConfigurationTable(Simulator &S) {
  json Out = json::array();
  const EFI_SYSTEM_TABLE *T = S.Fw().SystemTable();
  for (UINTN I = 0; I < T->NumberOfTableEntries; ++I) {
    const auto &E = T->ConfigurationTable[I];
    json Item = {{"guid", GuidText(E.VendorGuid)}, {"guid_name", GuidName(E.VendorGuid)}};
    if (S.Fw().IsLivePool(E.VendorTable, 16)) {
      Item["table_first_16_bytes"] = Hex(E.VendorTable, 16);
    }
    Out.push_back(Item);
  }
  return Out;
}

json Calls(Simulator &S) {
  json Out = json::array();
  std::string Step;
  for (const auto &R : S.Log().All()) {
    if (R.What == TraceRecord::Kind::Step) {
      Step = R.Name;
    } else if (R.What == TraceRecord::Kind::Call) {
      json C = {{"name", R.Name},
                {"args", Hexes(R.Args)},
                {"detail", R.Detail},
                {"context", R.Context},
                {"during_step", Step}};
      // Services that return nothing have no status to report.
      bool NoStatus = R.Name == "SetMem" || R.Name == "CopyMem" || R.Name == "RaiseTPL" || R.Name == "RestoreTPL";
      if (R.Name == "Pcd.Get64") {
        C["value"] = HexValue(R.Value);
      } else if (!NoStatus) {
        C["status"] = StatusName(R.Status);
      }
      if (R.Injected) {
        C["injected"] = true;
      }
      // What the call passed by reference, as copied at the call.
      if (!R.Text.empty()) {
        C["name_argument"] = R.Text;
      }
      static const EFI_GUID NoGuid{};
      if (!GuidEquals(R.Guid, NoGuid)) {
        C["guid"] = GuidText(R.Guid);
      }
      if (!R.Data.empty()) {
        C["data"] = Hex(R.Data.data(), R.Data.size());
      }
      Out.push_back(C);
    }
  }
  return Out;
}

}  // namespace

json BuildReport(Simulator &S, bool WithTrace) {
  json R;
  R["board"] = S.Board().Name;
  R["firmware_profile"] = S.Board().Firmware.Name;
  R["entry"] = {{"ran", S.EntryRan()}, {"status", StatusName(S.EntryStatus())}, {"unloaded", S.Fw().DriverIsUnloaded()}};
  R["script"] = S.StepsRun;
  R["variables_written"] = VariablesWritten(S);
  R["variables"] = StoredVariables(S);
  R["nvs_page"] = NvsPage(S);
  R["events"] = Events(S);
  R["notifications"] = Notifications(S);
  R["hook_interface"] = HookInterfaceReport(S);
  R["configuration_table"] = ConfigurationTable(S);
  R["calls"] = Calls(S);
  R["virtual_time_us"] = S.Fw().VirtualMicroseconds();
  json V = json::array();
  for (const auto &Item : S.Fw().Violations) {
    V.push_back({{"kind", Item.Kind}, {"message", Item.Message}, {"caused_by_injected_fault", Item.CausedByFault}});
  }
  R["violations"] = V;
  for (const auto &P : S.Components()) {
    P->Report(S, R);
  }
  if (WithTrace) {
    json T = json::array();
    for (const auto &Record : S.Log().All()) {
      T.push_back(FormatRecord(Record));
    }
    R["trace"] = T;
  }
  return R;
}

std::string RenderTextReport(Simulator &S, const json &R) {
  std::ostringstream Out;
  Out << "Board " << R["board"].get<std::string>() << " (firmware profile " << R["firmware_profile"].get<std::string>()
      << ")\n";
  Out << "Entry point: " << (R["entry"]["ran"].get<bool>() ? R["entry"]["status"].get<std::string>() : "not run");
  if (R["entry"]["unloaded"].get<bool>()) {
    Out << " (driver unloaded by the firmware)";
  }
  Out << "\n\nVariables written by the driver:\n";
  if (R["variables_written"].empty()) Out << "  none\n";
  for (const auto &V : R["variables_written"]) {
    Out << "  \"" << V["name"].get<std::string>() << "\" " << V["guid_name"].get<std::string>() << " {"
        << V["guid"].get<std::string>() << "} attributes " << V["attributes"] << ", " << V["size"]
        << " byte(s): " << V["data"].get<std::string>() << " -> " << V["status"].get<std::string>() << "\n";
  }
  Out << "\nShared NVS page:\n";
  const json &P = R["nvs_page"];
  if (!P["allocated"].get<bool>()) {
    Out << "  not allocated\n";
  } else {
    Out << "  " << P["address"].get<std::string>() << ", " << P["memory_type"].get<std::string>()
        << " (memory map: " << P["memory_map_type"].get<std::string>() << "), below 4 GiB: "
        << (P["below_4gib"].get<bool>() ? "yes" : "no") << "\n  first bytes: " << P["first_bytes"].get<std::string>()
        << " (" << P["cleared_bytes"] << " leading zero bytes)\n";
  }
  Out << "\nEvents and notifications armed by the driver:\n";
  for (const auto &E : R["events"]) {
    Out << "  event " << E["id"] << ": " << E["notify"].get<std::string>() << " at TPL " << E["tpl"];
    if (E.contains("group")) Out << ", group " << E["group"].get<std::string>();
    if (E.contains("protocol_notify")) {
      for (const auto &G : E["protocol_notify"]) Out << ", on installation of " << G.get<std::string>();
    }
    Out << ", ran " << E["runs"] << " time(s)" << (E["closed"].get<bool>() ? ", closed" : "") << "\n";
  }
  Out << "\nHook interface: ";
  const json &H = R["hook_interface"];
  if (H["installed"].get<bool>()) {
    Out << "installed under {" << H["guid"].get<std::string>() << "} on handle " << H["handle"]
        << (H["handle_matches"].get<bool>() ? " (Handle member matches)" : " (Handle member DIFFERS)")
        << ", RunHooks = " << H["run_hooks"].get<std::string>() << "\n";
  } else {
    Out << "not installed\n";
  }
  Out << "\nNotifications run:\n";
  if (R["notifications"].empty()) Out << "  none\n";
  for (const auto &N : R["notifications"]) {
    Out << "  " << N["function"].get<std::string>() << " (event " << N["event"] << ", TPL " << N["tpl"]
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
