// Intel 3 Series chipset (the MCH that q35 models), PCIEXBAR: bit 0 enables the window, bits 2:1
// give its length (00: 256 MiB, base bits 35:28; 01: 128 MiB, 35:27; 10: 64 MiB, 35:26).
#include "qemu/companion/ecam_window.h"

#include "qemu/harness/port_io.h"

namespace companion {
namespace {

constexpr UINT16 ConfigAddressPort = 0xCF8;
constexpr UINT16 ConfigDataPort = 0xCFC;
constexpr UINT32 ConfigEnable = 1u << 31;
constexpr UINT8 PciExBarLowOffset = 0x60;
constexpr UINT8 PciExBarHighOffset = 0x64;
constexpr UINT32 PciExBarEnable = 1u << 0;
constexpr UINT32 PciExBarLengthShift = 1;
constexpr UINT32 PciExBarLengthMask = 3u;

// Bus 0, device 0, function 0: only the register offset varies.
UINT32 ReadHostBridge(UINT8 Offset) {
  harness::OutDword(ConfigAddressPort, ConfigEnable | Offset);
  return harness::InDword(ConfigDataPort);
}

}  // namespace

UINT64 ChipsetEcamBase() {
  UINT32 Low = ReadHostBridge(PciExBarLowOffset);
  UINT32 High = ReadHostBridge(PciExBarHighOffset);
  if ((Low & PciExBarEnable) == 0) {
    return 0;
  }
  UINT32 Length = (Low >> PciExBarLengthShift) & PciExBarLengthMask;
  UINT32 LowestBaseBit = Length == 0 ? 28 : Length == 1 ? 27 : 26;
  UINT64 Base = (static_cast<UINT64>(High & 0xF) << 32) | Low;
  return Base & ~((1ull << LowestBaseBit) - 1);
}

}  // namespace companion
