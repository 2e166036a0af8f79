// Before each boot attempt: resets platform token 0x661 from 2 to 0 while token 0x2482 reads 0,
// and calls the platform service that the Setup option ReadyToBootOption asks for.
#pragma once

#include "driver/platform/uefi_services.h"

// Ready-to-boot hook. Gives up silently when the token store is absent, token 0x2482 is unreadable
// or nonzero, "Setup" cannot be read, byte 509 is 0 or the platform services are absent.
VOID ApplyReadyToBootOptions(EFI_EVENT Event, VOID *Context);
