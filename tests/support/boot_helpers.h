// Small helpers shared by the tests: boards reduced to what a test needs, and look-ups.
#pragma once

#include <optional>
#include <string>

#include "sim/simulator.h"

namespace sim {

// The reference board with a script that only runs the entry point.
BoardDescription EntryOnlyBoard();
// The reference board with the given script steps.
BoardDescription BoardWithScript(std::initializer_list<const char *> Steps);

// The page allocations of type EfiACPIMemoryNVS (the board's own ACPI tables are EfiACPIReclaimMemory).
std::vector<PageAllocation> NvsPages(Simulator &S);

std::optional<StoredVariable> FindVariable(Simulator &S, const std::u16string &Name, const EFI_GUID &Guid);

}  // namespace sim
