// Intel 3 Series chipset (the MCH that q35 models), PCIEXBAR: bit 0 enables the window, bits 2:1
// give its length (00: 256 MiB, base bits 35:28; 01: 128 MiB, 35:27; 10: 64 MiB, 35:26).
#include "qemu/companion/ecam_window.h"

#include "driver/platform/pci_access.h"
#include "qemu/harness/port_io.h"

namespace companion {
namespace {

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

// Bus 0, device 0, function 0: only the register offset varies.
UINT32 ReadHostBridge(UINT8 Offset) {
  harness::OutDword(PciConfigAddressPort, CfgAddress(0, 0, 0, Offset));
  return harness::InDword(PciConfigDataPort);
}

}  // namespace

UINT64 ChipsetEcamBase() { return PciExBarBase(ReadHostBridge(PciExBarLowOffset), ReadHostBridge(PciExBarHighOffset)); }

}  // namespace companion
