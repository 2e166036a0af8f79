// ACPI system description table layouts that the driver reads (ACPI 6.4, 5.2.6 and 5.2.9):
// the common header and the first fields of the FADT up to its 32-bit DSDT address.
#pragma once

#include "driver/platform/uefi_base.h"

#pragma pack(push, 1)
struct EFI_ACPI_DESCRIPTION_HEADER {
  UINT32 Signature;
  UINT32 Length;  // the whole table, header included
  UINT8 Revision;
  UINT8 Checksum;  // makes the table's bytes sum to 0 modulo 256
  UINT8 OemId[6];
  UINT64 OemTableId;
  UINT32 OemRevision;
  UINT32 CreatorId;
  UINT32 CreatorRevision;
};

// ACPI 6.4, 5.2.9, Table 5.9: the FADT as far as its Dsdt field.
struct AcpiFadtPrefix {
  EFI_ACPI_DESCRIPTION_HEADER Header;
  UINT32 FirmwareCtrl;
  UINT32 Dsdt;  // physical address of the DSDT
};
#pragma pack(pop)

static_assert(sizeof(EFI_ACPI_DESCRIPTION_HEADER) == 36);
static_assert(offsetof(EFI_ACPI_DESCRIPTION_HEADER, Length) == 4);
static_assert(offsetof(EFI_ACPI_DESCRIPTION_HEADER, Checksum) == 9);
static_assert(offsetof(AcpiFadtPrefix, Dsdt) == 40);
static_assert(sizeof(AcpiFadtPrefix) == 44);  // the shortest FADT the Dsdt field can be read from

// The whole FADT of revision 6, as a board serves it: 276 bytes, the 64-bit X_DSDT at 140. The
// driver reads no further than the prefix above.
constexpr UINT32 AcpiFadtRevision6Length = 276;
constexpr UINT8 AcpiFadtRevision6 = 6;
constexpr UINT32 AcpiFadtXDsdtOffset = 140;

constexpr UINT32 AcpiHeaderLength = sizeof(EFI_ACPI_DESCRIPTION_HEADER);
constexpr UINT32 AcpiLengthOffset = offsetof(EFI_ACPI_DESCRIPTION_HEADER, Length);
constexpr UINT32 AcpiChecksumOffset = offsetof(EFI_ACPI_DESCRIPTION_HEADER, Checksum);

// Signatures as the little-endian UINT32 of their four ASCII bytes.
constexpr UINT32 AcpiSignature(const char (&Text)[5]) {
  return static_cast<UINT32>(static_cast<UINT8>(Text[0])) | static_cast<UINT32>(static_cast<UINT8>(Text[1])) << 8 |
         static_cast<UINT32>(static_cast<UINT8>(Text[2])) << 16 | static_cast<UINT32>(static_cast<UINT8>(Text[3])) << 24;
}
constexpr UINT32 AcpiFadtSignature = AcpiSignature("FACP");
static_assert(AcpiFadtSignature == 0x50434146);
