// The storage-ready event group: signalled once the storage controllers are ready and the
// controller the legacy platform link names has been connected.
#pragma once

#include "driver/platform/uefi_base.h"

constexpr EFI_GUID StorageReadyGroupGuid = {0xEF3E6FC2, 0x24A7, 0x4470, {0xAF, 0xF4, 0x91, 0x66, 0x34, 0x4C, 0x16, 0x2E}};
