// The platform services component: the model serves the driver; the report lists its
// InvokeService calls.
#include "sim/components/platform_services_component.h"

#include "sim/board/json_reader.h"
#include "sim/efi_names.h"
#include "sim/simulator.h"

namespace sim {

using nlohmann::json;

void PlatformServicesComponent::Attach(Simulator &S) { S.Models().Services.Install(S.Plan().Services); }

void ReadPlatformServicesSection(const json &Value, const std::string &Path, BoardDescription &Board) {
  using namespace board_json;
  PlatformServicesBoard &P = Board.AcpiSetup.PlatformServices;
  ObjectReader R(Value, Path);
  if (R.Has("present")) P.Present = ReadBool(R.Get("present"), R.PathOf("present"));
  if (R.Has("invoke_service_status")) {
    P.InvokeServiceStatus = ReadStatus(R.Get("invoke_service_status"), R.PathOf("invoke_service_status"));
  }
  R.Done();
}

void WritePlatformServicesSection(const BoardDescription &Board, json &Root) {
  const PlatformServicesBoard &P = Board.AcpiSetup.PlatformServices;
  Root["platform_services"] = {{"present", P.Present}, {"invoke_service_status", StatusName(P.InvokeServiceStatus)}};
}

}  // namespace sim
