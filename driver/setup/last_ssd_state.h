// Mirrors the Setup byte SsdState into the volatile variable "LastSsdState" at legacy boot.
#pragma once

#include "driver/platform/uefi_services.h"

// Legacy-boot hook. Writes nothing when "Setup" cannot be read.
VOID MirrorLastSsdState(EFI_EVENT Event, VOID *Context);
