// The platform services component: installs the model, and reads and writes the board file's
// "platform_services" section through the record's field table.
#include "sim/components/platform_services_component.h"

#include "sim/board/field_json.h"
#include "sim/board/json_reader.h"
#include "sim/efi_names.h"
#include "sim/simulator.h"

namespace sim {

using nlohmann::json;

void PlatformServicesComponent::Attach(Simulator &S) { S.Models().Services.Install(S.Plan().Services); }

// The section is the plan record, read and written through its field table.
void ReadPlatformServicesSection(const json &Value, const std::string &Path, BoardDescription &Board) {
  board_json::ReadRecord(models::PlatformServicesTable, Value, Path, &Board.AcpiSetup.PlatformServices, {});
}

void WritePlatformServicesSection(const BoardDescription &Board, json &Root) {
  Root["platform_services"] = board_json::WriteRecord(models::PlatformServicesTable, &Board.AcpiSetup.PlatformServices);
}

}  // namespace sim
