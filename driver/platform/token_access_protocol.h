// The platform's token store: numbered values in a namespace GUID. The driver calls the first two
// members only, each with the interface pointer first; a value is read into and written from a
// caller's buffer of Size bytes.
#pragma once

#include "driver/platform/uefi_services.h"

struct TokenAccessProtocol;

using TokenGetValue = EFI_STATUS(EFIAPI *)(TokenAccessProtocol *This, UINTN Token, EFI_GUID *NamespaceGuid,
                                             UINTN *Size, VOID *Buffer);
using TokenSetValue = EFI_STATUS(EFIAPI *)(TokenAccessProtocol *This, UINTN Token, EFI_GUID *NamespaceGuid,
                                             UINTN Size, VOID *Buffer);

struct TokenAccessProtocol {
  TokenGetValue GetTokenValue;
  TokenSetValue SetTokenValue;
};
static_assert(offsetof(TokenAccessProtocol, GetTokenValue) == 0);
static_assert(offsetof(TokenAccessProtocol, SetTokenValue) == 8);

constexpr EFI_GUID TokenAccessProtocolGuid = {0x71DB7B7E, 0x4165, 0x48FA, {0xAC, 0x9D, 0xF9, 0xAF, 0x4C, 0xEF, 0xC5, 0x34}};
constexpr EFI_GUID TokenNamespaceGuid = {0x417ACEE0, 0x6FA9, 0x4A82, {0x99, 0xD7, 0xF9, 0xB1, 0xDD, 0x27, 0x1E, 0x48}};
