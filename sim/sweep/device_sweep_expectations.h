// The sweep's expected outcomes for the device policies' failed calls, appended to the main table.
#pragma once

#include "sim/sweep/fault_sweep.h"

namespace sim {

std::vector<SweepExpectation> WithDeviceExpectations(std::vector<SweepExpectation> Rows);

}  // namespace sim
