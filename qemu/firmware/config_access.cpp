// Configuration mechanism #1 over the port backend, PAM0, and PCIEXBAR.
#include "qemu/firmware/config_access.h"

#include "driver/platform/pci_access.h"
#include "qemu/firmware/port_io.h"

namespace fwside {
namespace {

// PCI Local Bus 3.0, 3.2.2.3.2: the address dword names a dword register; the data port's byte
// lanes 0xCFC-0xCFF reach its bytes.
VOID Select(UINT8 Bus, UINT8 Device, UINT8 Function, UINT8 Offset) {
  OutDword(PciConfigAddressPort, CfgAddress(Bus, Device, Function, Offset & 0xFCu));
}

UINT16 DataLane(UINT8 Offset) { return static_cast<UINT16>(PciConfigDataPort + (Offset & 3)); }

// Intel 3 Series chipset (the MCH that q35 models), PCIEXBAR: bit 0 enables the window, bits 2:1
// give its length (00: 256 MiB, base bits 35:28; 01: 128 MiB, 35:27; 10: 64 MiB, 35:26).
constexpr UINT8 PciExBarLowOffset = 0x60;
constexpr UINT8 PciExBarHighOffset = 0x64;
constexpr UINT32 PciExBarEnable = 1u << 0;
constexpr UINT32 PciExBarLengthShift = 1;
constexpr UINT32 PciExBarLengthMask = 3u;
constexpr UINT32 PciExBarHighBaseMask = 0xFu;  // base bits 35:32

// The window's base from the register's two halves, or 0 while it is disabled.
constexpr UINT64 PciExBarBase(UINT32 Low, UINT32 High) {
  if ((Low & PciExBarEnable) == 0) {
    return 0;
  }
  UINT32 Length = (Low >> PciExBarLengthShift) & PciExBarLengthMask;
  UINT32 LowestBaseBit = Length == 0 ? 28 : Length == 1 ? 27 : 26;
  UINT64 Base = (static_cast<UINT64>(High & PciExBarHighBaseMask) << 32) | Low;
  return Base & ~((1ull << LowestBaseBit) - 1);
}
static_assert(PciExBarBase(0xB0000001, 0) == 0xB0000000);          // OVMF's q35 window, 256 MiB
static_assert(PciExBarBase(0xB0000000, 0) == 0);                   // disabled
static_assert(PciExBarBase(0xE8000003, 0) == 0xE8000000);          // 128 MiB: bit 27 is a base bit
static_assert(PciExBarBase(0xE8000001, 0) == 0xE0000000);          // 256 MiB: it is not
static_assert(PciExBarBase(0x04000005, 0x1) == 0x104000000ull);    // 64 MiB, above 4 GiB

}  // namespace

UINT8 ConfigRead8(UINT8 Bus, UINT8 Device, UINT8 Function, UINT8 Offset) {
  Select(Bus, Device, Function, Offset);
  return InByte(DataLane(Offset));
}

UINT32 ConfigRead32(UINT8 Bus, UINT8 Device, UINT8 Function, UINT8 Offset) {
  Select(Bus, Device, Function, Offset);
  return InDword(PciConfigDataPort);
}

VOID ConfigWrite8(UINT8 Bus, UINT8 Device, UINT8 Function, UINT8 Offset, UINT8 Value) {
  Select(Bus, Device, Function, Offset);
  OutByte(DataLane(Offset), Value);
}

VOID SetPam0(UINT8 Segment) {
  UINT8 Old = ConfigRead8(0, 0, 0, Pam0Offset);
  ConfigWrite8(0, 0, 0, Pam0Offset, static_cast<UINT8>((Old & ~Pam0SegmentMask) | Segment));
}

UINT64 ChipsetEcamBase() {
  // Two statements: the order of a call's argument evaluations is unspecified, the port traffic's is not.
  UINT32 Low = ConfigRead32(0, 0, 0, PciExBarLowOffset);
  UINT32 High = ConfigRead32(0, 0, 0, PciExBarHighOffset);
  return PciExBarBase(Low, High);
}

}  // namespace fwside
