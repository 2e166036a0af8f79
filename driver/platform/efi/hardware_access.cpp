// Access primitives of the EFI image: x86 port instructions and volatile loads and stores.
// Physical memory is identity-mapped during boot services, so an address is a pointer.
#include "driver/platform/hardware_access.h"

// Gives the driver port and memory access at a fixed operand width: a port routine is one in or
// out instruction, and a memory routine goes through Load or Store. None of them checks its port
// or address or reports a failure.
UINT8 IoRead8(UINT16 Port) {
  UINT8 Value;
  // N lets a constant port up to 255 be encoded in the instruction; a larger one, such as 0x910,
  // goes through DX.
  __asm__ __volatile__("inb %1, %0" : "=a"(Value) : "Nd"(Port));
  return Value;
}

UINT16 IoRead16(UINT16 Port) {
  UINT16 Value;
  __asm__ __volatile__("inw %1, %0" : "=a"(Value) : "Nd"(Port));
  return Value;
}

UINT32 IoRead32(UINT16 Port) {
  UINT32 Value;
  __asm__ __volatile__("inl %1, %0" : "=a"(Value) : "Nd"(Port));
  return Value;
}

void IoWrite8(UINT16 Port, UINT8 Value) { __asm__ __volatile__("outb %0, %1" : : "a"(Value), "Nd"(Port)); }
void IoWrite16(UINT16 Port, UINT16 Value) { __asm__ __volatile__("outw %0, %1" : : "a"(Value), "Nd"(Port)); }
void IoWrite32(UINT16 Port, UINT32 Value) { __asm__ __volatile__("outl %0, %1" : : "a"(Value), "Nd"(Port)); }

// Volatile keeps the compiler from dropping, merging or reordering these accesses among
// themselves.
template <typename T> static T Load(UINT64 Address) { return *reinterpret_cast<volatile T *>(Address); }
template <typename T> static void Store(UINT64 Address, T Value) { *reinterpret_cast<volatile T *>(Address) = Value; }

UINT8 PhysRead8(UINT64 Address) { return Load<UINT8>(Address); }
UINT16 PhysRead16(UINT64 Address) { return Load<UINT16>(Address); }
UINT32 PhysRead32(UINT64 Address) { return Load<UINT32>(Address); }
UINT64 PhysRead64(UINT64 Address) { return Load<UINT64>(Address); }
// T is deduced from Value, so the parameter's type sets the store's width: here one byte, leaving
// its neighbours untouched.
void PhysWrite8(UINT64 Address, UINT8 Value) { Store(Address, Value); }
void PhysWrite16(UINT64 Address, UINT16 Value) { Store(Address, Value); }
void PhysWrite32(UINT64 Address, UINT32 Value) { Store(Address, Value); }
void PhysWrite64(UINT64 Address, UINT64 Value) { Store(Address, Value); }
