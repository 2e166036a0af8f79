// Points the DSDT's operation region "EXBU" at the shared NVS buffer, in place, and makes the
// table's checksum valid again.
#pragma once

#include "driver/acpi/op_region_search.h"
#include "driver/platform/uefi_services.h"

// The region's name, and the bytes after it that the patch needs: RegionSpace (1), a DWordPrefix
// offset (5) and a WordPrefix length (3).
constexpr CHAR8 SharedRegionName[] = "EXBU";
constexpr UINT32 SharedRegionArgumentLength = 9;
// From Match.Arguments: the prefix and the value of the region's offset, then of its length.
constexpr UINT32 SharedRegionOffsetPrefixAt = 1;
constexpr UINT32 SharedRegionOffsetValueAt = 2;
constexpr UINT32 SharedRegionLengthPrefixAt = 6;
constexpr UINT32 SharedRegionLengthValueAt = 7;

// Finds the region's declaration in the table at physical address Table and checks that it can be
// rewritten in place: its offset is a DWordPrefix value and its length a WordPrefix value, all nine
// argument bytes inside the table's Length. Only the first qualifying name is considered.
// EFI_NOT_FOUND: no declaration (Match untouched). EFI_INVALID_PARAMETER: the declaration found
// (in Match) has other encodings or runs past the table's end.
[[nodiscard]] EFI_STATUS FindSharedRegionDeclaration(EFI_PHYSICAL_ADDRESS Table, OpRegionMatch *Match);

// Writes RegionOffset and SharedNvsLength into the declaration found by FindSharedRegionDeclaration,
// then recomputes the table's checksum. On any error status the table is unchanged.
[[nodiscard]] EFI_STATUS PatchSharedRegionInTable(EFI_PHYSICAL_ADDRESS Table, UINT32 RegionOffset);

// Milestone hook: finds the FADT through the ACPI support protocol and patches the DSDT it names.
// Gives up silently, leaving the DSDT unchanged, when there is no shared buffer, no protocol, no
// FADT, a DSDT address of 0, or no declaration that can be patched.
VOID PatchDsdtSharedRegion(EFI_EVENT Event, VOID *Context);
