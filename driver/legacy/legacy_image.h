// The legacy BIOS image in the F segment: its signature, which every patch tests before touching
// anything. Signatures are four ASCII bytes compared as one little-endian dword.
#pragma once

#include "driver/platform/hardware_access.h"

constexpr UINT32 SignatureDword(char A, char B, char C, char D) {
  return static_cast<UINT32>(static_cast<UINT8>(A)) | static_cast<UINT32>(static_cast<UINT8>(B)) << 8 |
         static_cast<UINT32>(static_cast<UINT8>(C)) << 16 | static_cast<UINT32>(static_cast<UINT8>(D)) << 24;
}

constexpr UINT64 LegacyImageSignatureAddress = 0xFE83C;
constexpr UINT32 LegacyImageSignature = SignatureDword('$', 'V', 'O', 'R');
static_assert(LegacyImageSignature == 0x524F5624);

// One dword read; no window is needed to read the F segment.
inline bool LegacyImagePresent() { return PhysRead32(LegacyImageSignatureAddress) == LegacyImageSignature; }
