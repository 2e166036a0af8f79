// The page of ACPI NVS memory shared between firmware and the DSDT's AML code.
#pragma once

#include "driver/platform/shared_nvs_variable.h"
#include "driver/platform/uefi_services.h"

// The buffer's base address, or 0 when no buffer could be allocated.
extern EFI_PHYSICAL_ADDRESS SharedNvsAddress;

// Bytes of the buffer in use: the length the DSDT's region declares over it.
constexpr UINT32 SharedNvsLength = 14;

// Entry hook: allocates one EfiACPIMemoryNVS page below 4 GiB, clears its first SharedNvsLength bytes
// and publishes its address in the volatile variable "GNVS_PTR". Always returns EFI_SUCCESS.
EFI_STATUS AllocateSharedNvsBuffer(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
