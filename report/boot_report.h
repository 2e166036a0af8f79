// The boot report's common part, written by both sides from the same observed records: the entry,
// the script, the hook interface, the NVS page, the variables, the events and notifications, the
// configuration table, every driver call with its arguments decoded, and the invariant violations.
// Pointers the driver passed appear as "null" or "ptr", its events by creation order, the NVS page
// by name, so two identical boots write identical calls.
#pragma once

#include "report/json_writer.h"
#include "report/observed.h"

namespace report {

// Writes the common keys into the object J has open, the verdict first; a side that writes keys of
// its own right after the verdict writes it itself with WriteVerdict and passes WithVerdict false.
VOID WriteBootReport(JsonWriter &J, const ObservedBoot &Boot, bool WithVerdict = true);

// "verdict": how the entry ended, the violations, each injected fault and whether it fired.
VOID WriteVerdict(JsonWriter &J, const ObservedBoot &Boot);

// The decoded arguments of one call, each "Name=value" (what the call list shows).
VOID WriteCallFields(JsonWriter &J, const ObservedBoot &Boot, UINTN CallIndex);

}  // namespace report
