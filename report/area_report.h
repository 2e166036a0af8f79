// The report's "areas" object, written by both sides from the same observed records: memory the
// driver changed as runs of bytes by address, BBS entries decoded, locations as bus:dev.fn in hex.
#pragma once

#include "report/json_writer.h"
#include "report/observed.h"
#include "report/observed_areas.h"

namespace report {

// Boot: the common part's records (the NVS page, whose address the DSDT may now hold).
VOID WriteAreas(JsonWriter &J, const ObservedAreas &Areas, const ObservedBoot &Boot);

// Runs of bytes that differ between Before and After, {"address", "before", "after"} each, the
// address Base plus the run's offset; the byte at Skip (when below Length) is left out, and the four
// bytes from each offset in Whole count as changed.
VOID WriteByteChanges(JsonWriter &J, const char *Key, UINT64 Base, const UINT8 *Before, const UINT8 *After,
                      UINTN Length, UINTN Skip = ~UINTN{0}, const UINTN *Whole = nullptr, UINTN WholeCount = 0);

}  // namespace report
