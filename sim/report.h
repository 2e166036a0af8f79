// What a boot did, as one JSON document: entry status, variables written and stored, the NVS page,
// the events and notifications the driver armed and that ran, the hook interface, the configuration
// table, the driver's service calls with raw arguments and statuses, and every invariant violation.
// The text form is rendered from the same document.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "sim/simulator.h"
#include "sim/symbols.h"

namespace sim {

nlohmann::json BuildReport(Simulator &S, bool WithTrace);
std::string RenderTextReport(Simulator &S, const nlohmann::json &Report);

}  // namespace sim
