// The sweep's expected outcomes for the legacy patches' failed calls, appended to the main table.
#pragma once

#include "sim/sweep/fault_sweep.h"

namespace sim {

std::vector<SweepExpectation> WithLegacyExpectations(std::vector<SweepExpectation> Rows);

}  // namespace sim
