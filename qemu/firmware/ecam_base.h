// Finds the ECAM base that the firmware publishes in its ACPI MCFG table.
#pragma once

#include "driver/platform/uefi_services.h"

namespace fwside {

// Configuration table -> ACPI 2.0 RSDP -> XSDT -> "MCFG" -> first allocation's base (segment 0).
// Returns 0 when any link is missing or malformed.
UINT64 FindEcamBase(const EFI_SYSTEM_TABLE *SystemTable);

}  // namespace fwside
