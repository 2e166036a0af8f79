// The port accesses and CR0 switches of port_io.h, as the processor executes them.
#include "qemu/firmware/port_io.h"

#include "driver/platform/hardware_access.h"

namespace fwside {

// The port instructions are the driver's own EFI access primitives.
UINT8 InByte(UINT16 Port) { return IoRead8(Port); }
UINT32 InDword(UINT16 Port) { return IoRead32(Port); }
VOID OutByte(UINT16 Port, UINT8 Value) { IoWrite8(Port, Value); }
VOID OutWord(UINT16 Port, UINT16 Value) { IoWrite16(Port, Value); }
VOID OutDword(UINT16 Port, UINT32 Value) { IoWrite32(Port, Value); }

UINT64 DisableWriteProtect() {
  UINT64 Cr0;
  __asm__ volatile("mov %%cr0, %0" : "=r"(Cr0));
  __asm__ volatile("mov %0, %%cr0" : : "r"(Cr0 & ~Cr0WriteProtect) : "memory");
  return Cr0;
}

VOID RestoreCr0(UINT64 Cr0) { __asm__ volatile("mov %0, %%cr0" : : "r"(Cr0) : "memory"); }

}  // namespace fwside
