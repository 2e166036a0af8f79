// PCI configuration space as the firmware side reaches it: mechanism #1 through the port pair, with
// the driver's own address encoder (driver/platform/pci_access.h) over this library's port backend;
// Q35's PAM0 register, which makes the legacy F segment writable; and the chipset's own record of
// the enhanced-configuration base.
#pragma once

#include "driver/platform/uefi_base.h"

namespace fwside {

UINT8 ConfigRead8(UINT8 Bus, UINT8 Device, UINT8 Function, UINT8 Offset);
UINT32 ConfigRead32(UINT8 Bus, UINT8 Device, UINT8 Function, UINT8 Offset);
VOID ConfigWrite8(UINT8 Bus, UINT8 Device, UINT8 Function, UINT8 Offset, UINT8 Value);

// Q35 (Intel 3 Series MCH): PAM0 at 0:0.0 offset 0x90; its bits 5:4 govern 0xF0000-0xFFFFF.
// 0x30 maps the segment as read/write RAM, 0x10 as read-only RAM (stores are dropped).
constexpr UINT8 Pam0Offset = 0x90;
constexpr UINT8 Pam0ReadWrite = 0x30;
constexpr UINT8 Pam0ReadOnly = 0x10;
constexpr UINT8 Pam0SegmentMask = 0x30;

// Sets PAM0's F-segment bits to Segment, keeping its other bits.
VOID SetPam0(UINT8 Segment);

// The enhanced-configuration window's base as PCIEXBAR of the host bridge (0:0.0, offsets 0x60 and
// 0x64) holds it; 0 while the window is disabled.
UINT64 ChipsetEcamBase();

}  // namespace fwside
