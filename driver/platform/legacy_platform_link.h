// The platform's own legacy BIOS instance: the standard interface followed by two platform members,
// the second of which, LegacyPlatformLink, leads to the interface whose PlatformHandleQuery names
// the controller to connect once the storage controllers are ready.
#pragma once

#include "driver/platform/legacy_bios_protocol.h"

struct LEGACY_PLATFORM_LINK;

// Mode and type as the platform's handle query takes them; this driver passes 0 for both. The
// query is to store the handle it names into the slot that *HandleBuffer designates.
using LEGACY_PLATFORM_HANDLE_QUERY = EFI_STATUS(EFIAPI *)(LEGACY_PLATFORM_LINK *This, UINT32 Mode, UINT16 Type,
                                                          EFI_HANDLE **HandleBuffer, UINTN *HandleCount,
                                                          VOID **AdditionalData);

struct LEGACY_PLATFORM_LINK {
  VOID *Member0;
  LEGACY_PLATFORM_HANDLE_QUERY PlatformHandleQuery;
};
static_assert(offsetof(LEGACY_PLATFORM_LINK, PlatformHandleQuery) == 8);

struct PlatformLegacyBiosInstance {
  EFI_LEGACY_BIOS_PROTOCOL Bios;
  VOID *PlatformMember60;
  LEGACY_PLATFORM_LINK *LegacyPlatformLink;
};
static_assert(offsetof(PlatformLegacyBiosInstance, PlatformMember60) == 0x60);
static_assert(offsetof(PlatformLegacyBiosInstance, LegacyPlatformLink) == 0x68);
