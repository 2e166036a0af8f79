// Standard protocol interfaces and GUIDs that the driver calls (UEFI 2.10, PI 1.8), declared by the
// project: only the members the driver reaches, and every member before them, in their true order.
#pragma once

#include "driver/platform/uefi_services.h"

// The platform configuration database. Its members take no interface pointer; Get64 is the fifth.
struct PCD_PROTOCOL {
  VOID(EFIAPI *SetSku)(UINTN SkuId);
  UINT8(EFIAPI *Get8)(UINTN TokenNumber);
  UINT16(EFIAPI *Get16)(UINTN TokenNumber);
  UINT32(EFIAPI *Get32)(UINTN TokenNumber);
  UINT64(EFIAPI *Get64)(UINTN TokenNumber);
};
static_assert(offsetof(PCD_PROTOCOL, Get64) == 4 * sizeof(VOID *));

constexpr EFI_GUID PcdProtocolGuid = {0x11B34006, 0xD85B, 0x4D0A, {0xA2, 0x90, 0xD5, 0xA5, 0x71, 0x31, 0x0E, 0xF7}};

// UEFI 2.10, 10.2: a device path node header; Length covers the whole node, little-endian.
struct EFI_DEVICE_PATH_PROTOCOL {
  UINT8 Type;
  UINT8 SubType;
  UINT8 Length[2];
};
static_assert(sizeof(EFI_DEVICE_PATH_PROTOCOL) == 4);

constexpr EFI_GUID EfiDevicePathProtocolGuid = {0x09576E91, 0x6D3F, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

// UEFI 2.10, 7.1.2 and PI: event groups signalled by the boot manager.
constexpr EFI_GUID EfiEventLegacyBootGuid = {0x2A571201, 0x4966, 0x47F6, {0x8B, 0x86, 0xF3, 0x1E, 0x41, 0xF3, 0x2F, 0x10}};
constexpr EFI_GUID EfiEventGroupReadyToBootGuid = {0x7CE88FB3, 0x4BD7, 0x4679, {0x87, 0xA8, 0xA8, 0xD8, 0xDE, 0xE5, 0x0D, 0x2B}};

// PI 1.8, Vol. 5: installed by the PCI bus driver once enumeration is complete.
constexpr EFI_GUID EfiPciEnumerationCompleteGuid = {0x30CFE3E7, 0x3DE1, 0x4586, {0xBE, 0x20, 0xDE, 0xAB, 0xA1, 0xB3, 0xB7, 0x93}};
