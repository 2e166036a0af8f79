// boardsim dsdt: the driver's own DSDT search and patch, run offline on an AML file, and the dump of
// the DSDT after a simulated boot.
#pragma once

#include <string>

#include "sim/simulator.h"

// boardsim dsdt patch IN.aml OUT.aml --address ADDRESS | boardsim dsdt find IN.aml
int RunDsdtCommand(int Argc, char **Argv);

// Writes the board's DSDT as it is after the boot; false (with a message on stderr) on failure.
bool DumpDsdt(sim::Simulator &S, const std::string &Path);
