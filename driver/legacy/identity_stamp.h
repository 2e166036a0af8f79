// Stamps the build's project identifier and name into the legacy BIOS image at milestone A.
#pragma once

#include "driver/platform/uefi_services.h"

// Milestone-A hook. Without the "$VOR" image or the legacy services it changes nothing.
VOID StampLegacyIdentity(EFI_EVENT Event, VOID *Context);
