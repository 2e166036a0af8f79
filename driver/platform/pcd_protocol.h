// PI 1.8, volume 3: the platform configuration database. Only the members up to Get64 are declared;
// its members take no interface pointer.
#pragma once

#include "driver/platform/uefi_base.h"

struct PCD_PROTOCOL {
  VOID(EFIAPI *SetSku)(UINTN SkuId);
  UINT8(EFIAPI *Get8)(UINTN TokenNumber);
  UINT16(EFIAPI *Get16)(UINTN TokenNumber);
  UINT32(EFIAPI *Get32)(UINTN TokenNumber);
  UINT64(EFIAPI *Get64)(UINTN TokenNumber);
};
static_assert(offsetof(PCD_PROTOCOL, Get64) == 4 * sizeof(VOID *));

constexpr EFI_GUID PcdProtocolGuid = {0x11B34006, 0xD85B, 0x4D0A, {0xA2, 0x90, 0xD5, 0xA5, 0x71, 0x31, 0x0E, 0xF7}};
