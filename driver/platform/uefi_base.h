// Base UEFI data types, status codes and the GUID type (UEFI 2.10, 2.3.1 and Appendix D).
// Freestanding: only compiler-provided headers, so the same file serves the EFI image and the host.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Every firmware interface uses the Microsoft x64 calling convention (UEFI 2.10, 2.3.4.2),
// in the EFI image and on the host alike, so the simulator's tables are called exactly as firmware's.
#define EFIAPI __attribute__((ms_abi))

using UINT8 = uint8_t;
using UINT16 = uint16_t;
using UINT32 = uint32_t;
using UINT64 = uint64_t;
using INT8 = int8_t;
using INT16 = int16_t;
using INT32 = int32_t;
using INT64 = int64_t;
using UINTN = uint64_t;
using INTN = int64_t;
using BOOLEAN = uint8_t;
using CHAR8 = char;
using CHAR16 = char16_t;
using VOID = void;

using EFI_STATUS = UINTN;
using EFI_HANDLE = VOID *;
using EFI_EVENT = VOID *;
using EFI_TPL = UINTN;
using EFI_PHYSICAL_ADDRESS = UINT64;
using EFI_VIRTUAL_ADDRESS = UINT64;

constexpr BOOLEAN TRUE = 1;
constexpr BOOLEAN FALSE = 0;

static_assert(sizeof(UINTN) == sizeof(void *), "x86-64 only");

// UEFI 2.10, Appendix A: GUIDs are a UINT32, two UINT16 and eight bytes, little-endian.
struct EFI_GUID {
  UINT32 Data1;
  UINT16 Data2;
  UINT16 Data3;
  UINT8 Data4[8];
};
static_assert(sizeof(EFI_GUID) == 16);

// Compares all 16 bytes; GUIDs are never compared through a wider type, since callers pass
// unaligned GUIDs out of section headers.
constexpr bool GuidEquals(const EFI_GUID &A, const EFI_GUID &B) {
  if (A.Data1 != B.Data1 || A.Data2 != B.Data2 || A.Data3 != B.Data3) {
    return false;
  }
  for (int I = 0; I < 8; ++I) {
    if (A.Data4[I] != B.Data4[I]) {
      return false;
    }
  }
  return true;
}

// The same comparison for the host programs' containers and tests.
constexpr bool operator==(const EFI_GUID &A, const EFI_GUID &B) { return GuidEquals(A, B); }

// UEFI 2.10, Appendix D: status codes. Errors have the top bit set.
constexpr EFI_STATUS EfiErrorBit = 0x8000000000000000ull;
constexpr EFI_STATUS EfiError(UINTN Code) { return EfiErrorBit | Code; }
constexpr bool EFI_ERROR(EFI_STATUS Status) { return (Status & EfiErrorBit) != 0; }

constexpr EFI_STATUS EFI_SUCCESS = 0;
constexpr EFI_STATUS EFI_LOAD_ERROR = EfiError(1);
constexpr EFI_STATUS EFI_INVALID_PARAMETER = EfiError(2);
constexpr EFI_STATUS EFI_UNSUPPORTED = EfiError(3);
constexpr EFI_STATUS EFI_BAD_BUFFER_SIZE = EfiError(4);
constexpr EFI_STATUS EFI_BUFFER_TOO_SMALL = EfiError(5);
constexpr EFI_STATUS EFI_NOT_READY = EfiError(6);
constexpr EFI_STATUS EFI_DEVICE_ERROR = EfiError(7);
constexpr EFI_STATUS EFI_WRITE_PROTECTED = EfiError(8);
constexpr EFI_STATUS EFI_OUT_OF_RESOURCES = EfiError(9);
constexpr EFI_STATUS EFI_NOT_FOUND = EfiError(14);
constexpr EFI_STATUS EFI_ACCESS_DENIED = EfiError(15);
constexpr EFI_STATUS EFI_ABORTED = EfiError(21);
constexpr EFI_STATUS EFI_SECURITY_VIOLATION = EfiError(26);

// Mutable driver state lives in one section that the host loader clears before every boot,
// so each simulated boot starts from load-time values as a freshly loaded image does.
// The name is a C identifier of at most 8 characters: a valid COFF section name, and one
// for which ELF linkers provide __start_drvstate and __stop_drvstate.
#define DRIVER_STATE __attribute__((section("drvstate")))
