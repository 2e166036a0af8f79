// The enhanced-configuration base as the q35 chipset holds it: PCIEXBAR of the host bridge (bus 0,
// device 0, function 0, offsets 0x60 and 0x64), read through the configuration ports 0xCF8/0xCFC.
#pragma once

#include "driver/platform/uefi_base.h"

namespace companion {

// The window's base, or 0 while the window is disabled.
UINT64 ChipsetEcamBase();

}  // namespace companion
