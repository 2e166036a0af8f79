// The controller readiness protocol: a tag (its interface is not used) installed by the storage
// controllers' driver on a controller's handle when the controller is ready.
#pragma once

#include "driver/platform/uefi_base.h"

constexpr EFI_GUID ControllerReadyProtocolGuid = {0xAD77AE29, 0x4C20, 0x4FDD, {0x85, 0x04, 0x81, 0x76, 0x61, 0x99, 0x67, 0x6A}};
