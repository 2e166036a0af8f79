// The two library routines that the compiler may call on its own in freestanding code
// (struct copies, zero-initialised arrays). Byte loops: the driver copies little data. The
// real-firmware harness links the same file.
#include "driver/platform/uefi_base.h"

extern "C" void *memcpy(void *Destination, const void *Source, size_t Length) {
  auto *To = static_cast<volatile UINT8 *>(Destination);
  const auto *From = static_cast<const UINT8 *>(Source);
  for (size_t I = 0; I < Length; ++I) {
    To[I] = From[I];
  }
  return Destination;
}

extern "C" void *memset(void *Buffer, int Value, size_t Length) {
  auto *To = static_cast<volatile UINT8 *>(Buffer);
  for (size_t I = 0; I < Length; ++I) {
    To[I] = static_cast<UINT8>(Value);
  }
  return Buffer;
}

