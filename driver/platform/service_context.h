// The driver-wide record of the running firmware's service tables, filled once at entry.
// Every feature calls boot and runtime services through it, never through the system table.
#pragma once

#include "driver/platform/uefi_services.h"

struct ServiceContextRecord {
  EFI_HANDLE ImageHandle;
  EFI_SYSTEM_TABLE *SystemTable;
  EFI_BOOT_SERVICES *BootServices;
  EFI_RUNTIME_SERVICES *RuntimeServices;
};

extern ServiceContextRecord ServiceContext;
