// The port instructions and CR0 accesses of port_io.h, as the processor executes them.
#include "qemu/firmware/port_io.h"

namespace fwside {

UINT8 InByte(UINT16 Port) {
  UINT8 Value;
  __asm__ volatile("inb %1, %0" : "=a"(Value) : "Nd"(Port));
  return Value;
}

UINT32 InDword(UINT16 Port) {
  UINT32 Value;
  __asm__ volatile("inl %1, %0" : "=a"(Value) : "Nd"(Port));
  return Value;
}

VOID OutByte(UINT16 Port, UINT8 Value) { __asm__ volatile("outb %0, %1" : : "a"(Value), "Nd"(Port)); }
VOID OutWord(UINT16 Port, UINT16 Value) { __asm__ volatile("outw %0, %1" : : "a"(Value), "Nd"(Port)); }
VOID OutDword(UINT16 Port, UINT32 Value) { __asm__ volatile("outl %0, %1" : : "a"(Value), "Nd"(Port)); }

UINT64 DisableWriteProtect() {
  UINT64 Cr0;
  __asm__ volatile("mov %%cr0, %0" : "=r"(Cr0));
  __asm__ volatile("mov %0, %%cr0" : : "r"(Cr0 & ~Cr0WriteProtect) : "memory");
  return Cr0;
}

VOID RestoreCr0(UINT64 Cr0) { __asm__ volatile("mov %0, %%cr0" : : "r"(Cr0) : "memory"); }

}  // namespace fwside
