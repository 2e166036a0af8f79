// boardsim dsdt: the driver's own DSDT search and patch, run offline on an AML file, and the DSDT
// after a simulated boot, for boardsim run --dump-dsdt.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/simulator.h"

// The board's DSDT as it is after the boot.
std::vector<uint8_t> BootedDsdt(sim::Simulator &S);
