// The board's fixed PCI locations that the driver, the simulator's board and the real-firmware
// harness all name: the onboard LAN controller and the chipset's storage controller functions.
#pragma once

#include "driver/platform/uefi_base.h"

// The onboard LAN controller: bus 0, device 0x19, function 0.
constexpr UINT8 OnboardLanBus = 0;
constexpr UINT8 OnboardLanDevice = 0x19;
constexpr UINT8 OnboardLanFunction = 0;
