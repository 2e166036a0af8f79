// The firmware files of the images that hold a handle's interfaces open, written on the console as
// " FvFile(GUID)" each: which drivers work on the handle a protocol was installed on.
#pragma once

#include "driver/platform/uefi_services.h"

namespace companion {

VOID WriteHandleAgents(EFI_BOOT_SERVICES *Boot, EFI_HANDLE Handle);

}  // namespace companion
