// Port instructions and the CR0 write-protect switch the harness needs, as inline functions.
#pragma once

#include "driver/platform/uefi_base.h"

namespace harness {

inline UINT8 InByte(UINT16 Port) {
  UINT8 Value;
  __asm__ volatile("inb %1, %0" : "=a"(Value) : "Nd"(Port));
  return Value;
}

inline UINT32 InDword(UINT16 Port) {
  UINT32 Value;
  __asm__ volatile("inl %1, %0" : "=a"(Value) : "Nd"(Port));
  return Value;
}

inline VOID OutDword(UINT16 Port, UINT32 Value) { __asm__ volatile("outl %0, %1" : : "a"(Value), "Nd"(Port)); }

inline VOID OutByte(UINT16 Port, UINT8 Value) { __asm__ volatile("outb %0, %1" : : "a"(Value), "Nd"(Port)); }

// Intel SDM Vol. 3A, 2.5: CR0.WP (bit 16) makes supervisor stores honour read-only pages. The
// harness clears it around its in-place patches of firmware tables, which may sit in pages that
// the firmware's memory protection made read-only; returns the previous CR0 for RestoreCr0.
constexpr UINT64 Cr0WriteProtect = 1ull << 16;

inline UINT64 DisableWriteProtect() {
  UINT64 Cr0;
  __asm__ volatile("mov %%cr0, %0" : "=r"(Cr0));
  __asm__ volatile("mov %0, %%cr0" : : "r"(Cr0 & ~Cr0WriteProtect) : "memory");
  return Cr0;
}

inline VOID RestoreCr0(UINT64 Cr0) { __asm__ volatile("mov %0, %%cr0" : : "r"(Cr0) : "memory"); }

}  // namespace harness
