// The machine's access primitives: single port instructions and single loads and stores at
// identity-mapped physical addresses. Each call performs exactly one access of the width in its name.
// The EFI image implements them with in/out and volatile accesses (platform/efi/hardware_access.cpp);
// the host build's (platform/host/hardware_access.cpp) forward to an installed backend, which the
// simulator sets to its simulated machine.
#pragma once

#include "driver/platform/uefi_base.h"

UINT8 IoRead8(UINT16 Port);
UINT16 IoRead16(UINT16 Port);
UINT32 IoRead32(UINT16 Port);
void IoWrite8(UINT16 Port, UINT8 Value);
void IoWrite16(UINT16 Port, UINT16 Value);
void IoWrite32(UINT16 Port, UINT32 Value);

UINT8 PhysRead8(UINT64 Address);
UINT16 PhysRead16(UINT64 Address);
UINT32 PhysRead32(UINT64 Address);
UINT64 PhysRead64(UINT64 Address);
void PhysWrite8(UINT64 Address, UINT8 Value);
void PhysWrite16(UINT64 Address, UINT16 Value);
void PhysWrite32(UINT64 Address, UINT32 Value);
void PhysWrite64(UINT64 Address, UINT64 Value);
