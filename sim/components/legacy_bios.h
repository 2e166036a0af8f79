// The platform's legacy BIOS instance: the standard interface and two platform members after it.
// LegacyPlatformLink is set by the legacy platform link model (legacy_platform_link.cpp).
#pragma once

#include "driver/platform/legacy_bios_protocol.h"

namespace sim {

struct LegacyBiosInstance {
  EFI_LEGACY_BIOS_PROTOCOL Bios;
  VOID *PlatformMember60;
  VOID *LegacyPlatformLink;
};
static_assert(offsetof(LegacyBiosInstance, PlatformMember60) == 0x60);
static_assert(offsetof(LegacyBiosInstance, LegacyPlatformLink) == 0x68);

}  // namespace sim
