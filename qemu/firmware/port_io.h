// The firmware side's port instructions and the CR0 write-protect switch, behind a link-time
// backend: port_io_efi.cpp executes them; a host test links its own that records the traffic.
#pragma once

#include "driver/platform/uefi_base.h"

namespace fwside {

UINT8 InByte(UINT16 Port);
UINT32 InDword(UINT16 Port);
VOID OutByte(UINT16 Port, UINT8 Value);
VOID OutWord(UINT16 Port, UINT16 Value);
VOID OutDword(UINT16 Port, UINT32 Value);

// Intel SDM Vol. 3A, 2.5: CR0.WP (bit 16) makes supervisor stores honour read-only pages. The
// in-place patches of firmware tables clear it around their stores, as a table may sit in a page
// that the firmware's memory protection made read-only; returns the previous CR0 for RestoreCr0.
constexpr UINT64 Cr0WriteProtect = 1ull << 16;
UINT64 DisableWriteProtect();
VOID RestoreCr0(UINT64 Cr0);

}  // namespace fwside
