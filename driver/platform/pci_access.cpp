// Configuration-space operations built on the single-access primitives.
#include "driver/platform/pci_access.h"

#include "driver/platform/pci_express_base.h"
#include "driver/platform/hardware_access.h"

// Reaches PCI configuration space by two routes. The Cfg functions select a register through the
// address port, then move the value through the data port, so no other selection may come between
// the two steps. DataPort keeps the low two register bits, so register 0x0E uses port 0xCFE. The
// Ecam functions read memory at an offset from the base that GetPciExpressBase returns.
static UINT16 DataPort(UINT8 Reg) { return static_cast<UINT16>(PciConfigDataPort + (Reg & 3)); }

UINT8 CfgRead8(UINT8 Bus, UINT8 Dev, UINT8 Func, UINT8 Reg) {
  IoWrite32(PciConfigAddressPort, CfgAddress(Bus, Dev, Func, Reg));
  return IoRead8(DataPort(Reg));
}

UINT16 CfgRead16(UINT8 Bus, UINT8 Dev, UINT8 Func, UINT8 Reg) {
  IoWrite32(PciConfigAddressPort, CfgAddress(Bus, Dev, Func, Reg));
  return IoRead16(DataPort(Reg));
}

UINT32 CfgRead32(UINT8 Bus, UINT8 Dev, UINT8 Func, UINT8 Reg) {
  IoWrite32(PciConfigAddressPort, CfgAddress(Bus, Dev, Func, Reg));
  return IoRead32(DataPort(Reg));
}

void CfgWrite8(UINT8 Bus, UINT8 Dev, UINT8 Func, UINT8 Reg, UINT8 Value) {
  IoWrite32(PciConfigAddressPort, CfgAddress(Bus, Dev, Func, Reg));
  IoWrite8(DataPort(Reg), Value);
}

UINT8 EcamRead8(UINT8 Bus, UINT8 Dev, UINT8 Func, UINT16 Reg) {
  UINT64 Base = GetPciExpressBase();
  return Base == 0 ? 0xFF : PhysRead8(Base + EcamOffset(Bus, Dev, Func, Reg));
}

UINT16 EcamRead16(UINT8 Bus, UINT8 Dev, UINT8 Func, UINT16 Reg) {
  UINT64 Base = GetPciExpressBase();
  return Base == 0 ? 0xFFFF : PhysRead16(Base + EcamOffset(Bus, Dev, Func, Reg));
}

// One access of Width bytes at Start; each asks for the base anew, as every enhanced access does.
static void CopyOne(UINT64 Start, UINTN Width, UINT8 *To) {
  UINT64 Base = GetPciExpressBase();
  UINT64 Value = ~0ull;
  if (Base != 0) {
    UINT64 Address = Base + Start;
    Value = Width == 1 ? PhysRead8(Address) : Width == 2 ? PhysRead16(Address) : PhysRead32(Address);
  }
  // Storing low byte first, one byte at a time, lets Buffer have any alignment; an unknown base
  // fills it with 0xFF.
  for (UINTN I = 0; I < Width; ++I) {
    To[I] = static_cast<UINT8>(Value >> (8 * I));
  }
}

UINTN EcamReadBuffer(UINT64 Start, UINTN Size, VOID *Buffer) {
  auto *To = static_cast<UINT8 *>(Buffer);
  UINTN Left = Size;
  auto Step = [&](UINTN Width) {
    CopyOne(Start, Width, To);
    Start += Width;
    To += Width;
    Left -= Width;
  };
  // Without this return an odd Start would still take the byte step and wrap the unsigned Left.
  if (Left == 0) {
    return 0;
  }
  // Start 0x19 with Size 10 reads a byte at 0x19, a word at 0x1A, a dword at 0x1C, a word at 0x20
  // and a byte at 0x22.
  if ((Start & 1) != 0) {
    Step(1);
  }
  if (Left >= 2 && (Start & 2) != 0) {
    Step(2);
  }
  while (Left >= 4) {
    Step(4);
  }
  if (Left >= 2) {
    Step(2);
  }
  if (Left >= 1) {
    Step(1);
  }
  return Size;
}
