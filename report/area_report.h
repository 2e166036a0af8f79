// The report's "areas" object, written by both sides from the same observed records: memory the
// driver changed as runs of bytes by address, BBS entries decoded, locations as bus:dev.fn in hex.
#pragma once

#include "report/json_writer.h"
#include "report/observed.h"
#include "report/observed_areas.h"

namespace report {

// Boot: the common part's records (the NVS page, whose address the DSDT may now hold).
VOID WriteAreas(JsonWriter &J, const ObservedAreas &Areas, const ObservedBoot &Boot);

// A field of bytes that counts as changed as a whole: a value one machine writes and the other
// writes differently, whichever of its bytes happen to equal what was there before.
struct WholeField {
  UINTN Offset;
  UINTN Length;
};

// Runs of bytes that differ between Before and After, {"address", "before", "after"} each, the
// address Base plus the run's offset; the byte at Skip (when below Length) is left out, and the
// bytes of each field in Whole count as changed.
VOID WriteByteChanges(JsonWriter &J, const char *Key, UINT64 Base, const UINT8 *Before, const UINT8 *After,
                      UINTN Length, UINTN Skip = ~UINTN{0}, const WholeField *Whole = nullptr,
                      UINTN WholeCount = 0);

// Where the variable's data holds the 6 bytes of Station (null: nowhere), or -1; the same for the
// "Setup" variables read back at the end of the boot (the first that holds them).
INT64 StationAddressIn(const ObservedVariable &V, const UINT8 *Station);
INT64 StationAddressInSetup(const ObservedBoot &Boot, const UINT8 *Station);

}  // namespace report
