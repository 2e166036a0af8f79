/*
 * Decides whether a simulated service call fails, and with which status. Next counts the call
 * under its service name and looks for a matching rule; CallsOf and Fired read the counters it
 * fills. The list of valid names stands apart from the plan: adding a rule does not consult it, so
 * a caller has to ask IsInjectableService itself.
 */
#include "sim/firmware/fault_plan.h"

#include <algorithm>

namespace sim {

const std::vector<std::string> &InjectableServiceNames() {
  static const std::vector<std::string> Names = {
      // Boot and runtime services (firmware/service_tables.cpp).
      "AllocatePages", "AllocatePool", "CheckEvent", "CloseEvent", "CloseProtocol", "ConnectController",
      "CreateEvent", "CreateEventEx", "DisconnectController", "Exit", "ExitBootServices", "FreePages", "FreePool",
      "GetMemoryMap", "GetNextMonotonicCount", "GetVariable", "HandleProtocol", "InstallConfigurationTable",
      "InstallMultipleProtocolInterfaces", "InstallProtocolInterface", "LoadImage", "LocateDevicePath",
      "LocateHandle", "LocateHandleBuffer", "LocateProtocol", "OpenProtocol", "OpenProtocolInformation",
      "ProtocolsPerHandle", "RegisterProtocolNotify", "ReinstallProtocolInterface", "SetTimer", "SetVariable",
      "SetWatchdogTimer", "SignalEvent", "Stall", "StartImage", "UninstallMultipleProtocolInterfaces",
      "UninstallProtocolInterface", "UnloadImage", "WaitForEvent",
      // Members of the board's components.
      "CloseLegacyRegion", "GetAcpiTable", "GetBbsInfo", "GetLocation", "GetTokenValue", "InvokeService",
      "OpenLegacyRegion", "Pci.Read", "PeerQuery", "PlatformHandleQuery", "RemoveBbsEntry", "SetTokenValue"};
  return Names;
}

bool IsInjectableService(const std::string &Name) {
  const auto &Names = InjectableServiceNames();
  return std::find(Names.begin(), Names.end(), Name) != Names.end();
}

std::optional<EFI_STATUS> FaultPlan::Next(const std::string &Service) {
  // Counted before the rules are searched, so the first call is number 1 and 0 is free to mean
  // every call. With a rule for call 2, only the second call fails.
  unsigned N = ++Seen[Service];
  // Rules are tried in the order they were added, and the first match decides the status.
  for (const auto &R : Rules) {
    if (R.Service == Service && (R.Call == 0 || R.Call == N)) {
      ++FiredCount[Service];
      return R.Status;
    }
  }
  return std::nullopt;
}

unsigned FaultPlan::CallsOf(const std::string &Service) const {
  // Uses find because indexing would add an entry for a service that was never called.
  auto It = Seen.find(Service);
  return It == Seen.end() ? 0 : It->second;
}

bool FaultPlan::Fired(const std::string &Service) const { return FiredCount.count(Service) != 0; }

}  // namespace sim
