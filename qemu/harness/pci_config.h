// PCI configuration mechanism #1 and Q35's PAM0 register, as the harness reaches them.
#pragma once

#include "driver/platform/pci_access.h"
#include "qemu/harness/port_io.h"

namespace harness {

// PCI Local Bus 3.0, 3.2.2.3.2: the address dword at 0xCF8 (the driver's encoder, the offset's
// dword), data at 0xCFC + (offset & 3).
constexpr UINT16 ConfigAddressPort = PciConfigAddressPort;
constexpr UINT16 ConfigDataPort = PciConfigDataPort;

constexpr UINT32 ConfigAddress(UINT8 Bus, UINT8 Device, UINT8 Function, UINT8 Offset) {
  return CfgAddress(Bus, Device, Function, Offset & 0xFCu);
}

inline UINT32 ConfigRead32(UINT8 Bus, UINT8 Device, UINT8 Function, UINT8 Offset) {
  OutDword(ConfigAddressPort, ConfigAddress(Bus, Device, Function, Offset));
  return InDword(ConfigDataPort);
}

inline UINT8 ConfigRead8(UINT8 Bus, UINT8 Device, UINT8 Function, UINT8 Offset) {
  OutDword(ConfigAddressPort, ConfigAddress(Bus, Device, Function, Offset));
  return InByte(static_cast<UINT16>(ConfigDataPort + (Offset & 3)));
}

inline VOID ConfigWrite8(UINT8 Bus, UINT8 Device, UINT8 Function, UINT8 Offset, UINT8 Value) {
  OutDword(ConfigAddressPort, ConfigAddress(Bus, Device, Function, Offset));
  OutByte(static_cast<UINT16>(ConfigDataPort + (Offset & 3)), Value);
}

// Q35 (Intel 3 Series MCH): PAM0 at 0:0.0 offset 0x90; its bits 5:4 govern 0xF0000-0xFFFFF.
// 0x30 maps the segment as read/write RAM, 0x10 as read-only RAM (stores are dropped).
constexpr UINT8 Pam0Offset = 0x90;
constexpr UINT8 Pam0ReadWrite = 0x30;
constexpr UINT8 Pam0ReadOnly = 0x10;
constexpr UINT8 Pam0SegmentMask = 0x30;

inline VOID SetPam0(UINT8 Segment) {
  UINT8 Old = ConfigRead8(0, 0, 0, Pam0Offset);
  ConfigWrite8(0, 0, 0, Pam0Offset, static_cast<UINT8>((Old & ~Pam0SegmentMask) | Segment));
}

}  // namespace harness
