// The volatile variable "GNVS_PTR": the 8-byte physical address of the ACPI NVS page that firmware
// shares with the DSDT's AML code.
#pragma once

#include "driver/platform/uefi_base.h"

constexpr EFI_GUID SharedNvsVariableGuid = {0x0A602C5B, 0x05A0, 0x40C4, {0x91, 0x81, 0xED, 0xCD, 0x89, 0x1D, 0x00, 0x03}};
