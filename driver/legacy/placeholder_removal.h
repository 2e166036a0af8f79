// Takes the placeholder entries (Bus, Device and Function all 0xFF) out of the BBS table before a
// legacy boot.
#pragma once

#include "driver/platform/uefi_services.h"

// Legacy-boot hook. Removes nothing when either interface is missing or the table cannot be read.
VOID RemovePlaceholderBootEntries(EFI_EVENT Event, VOID *Context);
