// The image entry point of the driver (an EFI boot-service driver, subsystem 11).
#pragma once

#include "driver/platform/uefi_services.h"

extern "C" EFI_STATUS EFIAPI DriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
