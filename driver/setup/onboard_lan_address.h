// Copies the onboard LAN controller's station address into the Setup record.
#pragma once

#include "driver/platform/uefi_services.h"

// Milestone hook: when 0:19.0 is an Ethernet controller of vendor 0x8086 and OnboardLanMode is 1 or
// 2, reads the six bytes at BAR0's memory base + 0x40 with memory decoding forced on, restores the
// command byte and writes the record back. Gives up silently on any other device or mode, a failed
// Setup read, or a BAR that names no memory (I/O space or a base of 0).
VOID CaptureOnboardLanAddress(EFI_EVENT Event, VOID *Context);
