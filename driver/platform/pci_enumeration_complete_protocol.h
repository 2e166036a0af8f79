// PI 1.8, volume 5: a tag the PCI bus driver installs once enumeration is complete. Its interface
// is NULL; only the installation is watched.
#pragma once

#include "driver/platform/uefi_base.h"

constexpr EFI_GUID EfiPciEnumerationCompleteGuid = {0x30CFE3E7, 0x3DE1, 0x4586, {0xBE, 0x20, 0xDE, 0xAB, 0xA1, 0xB3, 0xB7, 0x93}};
