// The simulated machine behind the host build's access primitives: the simulator installs it
// while it exists (driver/platform/host/host_access_backend.h).
#pragma once

#include "driver/platform/host/host_access_backend.h"

namespace sim {

extern const HostAccessBackend SimulatedMachineAccess;

}  // namespace sim
