// FindOpRegion: finds an OperationRegion declaration (ACPI 6.4, 20.2.5.2, DefOpRegion) in AML by
// its name and the two opcode bytes in front of it, allowing one root or parent prefix.
#pragma once

#include "driver/platform/uefi_base.h"

struct OpRegionMatch {
  const UINT8 *Opcode;      // the 0x5B of ExtOpPrefix OpRegionOp
  const UINT8 *NameString;  // the prefix character when there is one, else the NameSeg
  const UINT8 *Arguments;   // the byte after the NameSeg: RegionSpace
  UINT32 ArgumentLength;    // as passed by the caller
  UINT64 Reserved;          // set to 0
};
static_assert(sizeof(OpRegionMatch) == 40);

// Searches [Body, Body + BodyLength) for the lowest occurrence of the NameSeg built from Name (1 to 4
// characters, padded with '_') that is preceded by 0x5B 0x80, with at most one 0x5C or 0x5E between.
// A rejected occurrence resumes the search after its four bytes. The up to three bytes in front of a
// candidate are read even before Body: callers pass a Body with a table header in front of it.
// Returns EFI_SUCCESS with Match filled, or EFI_NOT_FOUND with Match untouched.
[[nodiscard]] EFI_STATUS FindOpRegion(const UINT8 *Body, UINTN BodyLength, const CHAR8 *Name, UINT32 ArgumentLength,
                                      OpRegionMatch *Match);
