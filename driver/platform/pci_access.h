// PCI configuration space through the legacy address/data port pair and through the memory-mapped
// enhanced configuration space (PCI Local Bus 3.0, 3.2.2.3.2; PCI Express Base 4.0, 7.2.2).
// Every operation performs exactly its accesses, in order, at its width; nothing is cached.
#pragma once

#include "driver/platform/uefi_base.h"

// Configuration mechanism #1: the address register and the data window.
constexpr UINT16 PciConfigAddressPort = 0xCF8;
constexpr UINT16 PciConfigDataPort = 0xCFC;
constexpr UINT32 PciConfigAddressEnable = 0x80000000;

// Each field is masked to its width: bus 8 bits, device 5, function 3, register 8.
constexpr UINT32 CfgAddress(UINT32 Bus, UINT32 Dev, UINT32 Func, UINT32 Reg) {
  return PciConfigAddressEnable | (Bus & 0xFF) << 16 | (Dev & 0x1F) << 11 | (Func & 0x7) << 8 | (Reg & 0xFF);
}
static_assert(CfgAddress(0, 0x19, 0, 0) == 0x8000C800);
static_assert(CfgAddress(0, 0x1F, 2, 0) == 0x8000FA00);
static_assert(CfgAddress(0, 0x1F, 5, 0) == 0x8000FD00);

// The fields of an address dword, as the chipset reads them: the data window at 0xCFC + n reaches
// the dword's register plus n.
constexpr bool CfgAddressEnabled(UINT32 Address) { return (Address & PciConfigAddressEnable) != 0; }
constexpr UINT8 CfgAddressBus(UINT32 Address) { return static_cast<UINT8>(Address >> 16); }
constexpr UINT8 CfgAddressDevice(UINT32 Address) { return static_cast<UINT8>((Address >> 11) & 0x1F); }
constexpr UINT8 CfgAddressFunction(UINT32 Address) { return static_cast<UINT8>((Address >> 8) & 0x7); }
constexpr UINT8 CfgAddressRegister(UINT32 Address) { return static_cast<UINT8>(Address & 0xFC); }
static_assert(CfgAddressDevice(CfgAddress(0, 0x1F, 2, 0x42)) == 0x1F && CfgAddressFunction(0x8000FA42) == 2 &&
              CfgAddressRegister(0x8000FA42) == 0x40 && CfgAddressBus(CfgAddress(0x12, 0, 0, 0)) == 0x12);

// Enhanced configuration offset: bus 8 bits, device 5, function 3, register 12 (4 KiB per function).
constexpr UINT64 EcamOffset(UINT64 Bus, UINT64 Dev, UINT64 Func, UINT64 Reg) {
  return (Bus & 0xFF) << 20 | (Dev & 0x1F) << 15 | (Func & 0x7) << 12 | (Reg & 0xFFF);
}
static_assert(EcamOffset(0, 0x1C, 1, 0x19) == 0xE1019);

UINT8 CfgRead8(UINT8 Bus, UINT8 Dev, UINT8 Func, UINT8 Reg);
UINT16 CfgRead16(UINT8 Bus, UINT8 Dev, UINT8 Func, UINT8 Reg);
UINT32 CfgRead32(UINT8 Bus, UINT8 Dev, UINT8 Func, UINT8 Reg);
void CfgWrite8(UINT8 Bus, UINT8 Dev, UINT8 Func, UINT8 Reg, UINT8 Value);

// Enhanced configuration reads. While the base is unknown (no configuration database, or a base of 0)
// a read returns all ones, as an absent device does, and touches no memory.
UINT8 EcamRead8(UINT8 Bus, UINT8 Dev, UINT8 Func, UINT16 Reg);
UINT16 EcamRead16(UINT8 Bus, UINT8 Dev, UINT8 Func, UINT16 Reg);

// Copies Size bytes from enhanced configuration offset Start into Buffer in naturally aligned
// accesses (a byte, a word, dwords, a word, a byte); returns Size.
UINTN EcamReadBuffer(UINT64 Start, UINTN Size, VOID *Buffer);
