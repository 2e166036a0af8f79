// The platform services component: the model serves the driver; the report lists its
// InvokeService calls.
#include "sim/components/platform_services_component.h"

#include "sim/board/field_json.h"
#include "sim/board/json_reader.h"
#include "sim/efi_names.h"
#include "sim/simulator.h"

namespace sim {

using nlohmann::json;

void PlatformServicesComponent::Attach(Simulator &S) { S.Models().Services.Install(S.Plan().Services); }

void PlatformServicesComponent::Report(Simulator &S, json &Out) {
  json CallLog = json::array();
  for (const auto &C : S.Models().Services.Calls()) {
    CallLog.push_back({{"request", C.HasRequest ? Hex(C.Request, sizeof C.Request) : "NULL"},
                      {"flag", C.Flag},
                      {"status", StatusName(C.Status)}});
  }
  Out["platform_services"] = {{"present", S.Plan().Services.Present}, {"invoke_service_calls", CallLog}};
}

void PlatformServicesComponent::RenderText(const json &Report, std::ostream &Out) {
  if (!Report.contains("platform_services")) {
    return;
  }
  const json &P = Report["platform_services"];
  Out << "\nPlatform services" << (P["present"].get<bool>() ? "" : " (not installed)") << ": InvokeService calls:";
  if (P["invoke_service_calls"].empty()) Out << " none";
  Out << "\n";
  for (const auto &C : P["invoke_service_calls"]) {
    Out << "  request " << C["request"].get<std::string>() << ", flag " << C["flag"] << " -> "
        << C["status"].get<std::string>() << "\n";
  }
}

// The section is the plan record, read and written through its field table.
void ReadPlatformServicesSection(const json &Value, const std::string &Path, BoardDescription &Board) {
  board_json::ReadRecord(models::PlatformServicesTable, Value, Path, &Board.AcpiSetup.PlatformServices, {});
}

void WritePlatformServicesSection(const BoardDescription &Board, json &Root) {
  Root["platform_services"] = board_json::WriteRecord(models::PlatformServicesTable, &Board.AcpiSetup.PlatformServices);
}

}  // namespace sim
