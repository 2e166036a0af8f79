// UEFI and ACPI declarations that only the firmware side uses: the file-system protocols it loads files
// with, and the ACPI tables it finds the ECAM base in. Written from the UEFI 2.10
// and ACPI 6.5 layouts; everything the driver or the simulator also uses (the system and service
// tables, the loaded-image protocol, the table header) comes from driver/platform.
#pragma once

#include "driver/platform/acpi_tables.h"
#include "driver/platform/loaded_image_protocol.h"
#include "driver/platform/uefi_services.h"

namespace fwside {

// UEFI 2.10, 13.5: EFI_FILE_PROTOCOL, members up to Read.
struct FileProtocol {
  UINT64 Revision;
  EFI_STATUS(EFIAPI *Open)
  (FileProtocol *This, FileProtocol **NewHandle, const CHAR16 *FileName, UINT64 OpenMode, UINT64 Attributes);
  EFI_STATUS(EFIAPI *Close)(FileProtocol *This);
  EFI_STATUS(EFIAPI *Delete)(FileProtocol *This);
  EFI_STATUS(EFIAPI *Read)(FileProtocol *This, UINTN *BufferSize, VOID *Buffer);
};
static_assert(offsetof(FileProtocol, Read) == 0x20);

constexpr UINT64 FileModeRead = 1;

// UEFI 2.10, 13.4: EFI_SIMPLE_FILE_SYSTEM_PROTOCOL.
struct SimpleFileSystemProtocol {
  UINT64 Revision;
  EFI_STATUS(EFIAPI *OpenVolume)(SimpleFileSystemProtocol *This, FileProtocol **Root);
};
static_assert(offsetof(SimpleFileSystemProtocol, OpenVolume) == 8);

constexpr EFI_GUID SimpleFileSystemProtocolGuid = {0x964E5B22, 0x6459, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

// UEFI 2.10, 4.6: the configuration-table entry of the ACPI 2.0 (and later) RSDP.
constexpr EFI_GUID Acpi20TableGuid = {0x8868E871, 0xE4F1, 0x11D3, {0xBC, 0x22, 0x00, 0x80, 0xC7, 0x3C, 0x88, 0x81}};

// ACPI 6.5, 5.2.5.3: the root system description pointer, revision 2.
struct __attribute__((packed)) AcpiRsdp {
  char Signature[8];  // "RSD PTR "
  UINT8 Checksum;
  char OemId[6];
  UINT8 Revision;
  UINT32 RsdtAddress;
  UINT32 Length;
  UINT64 XsdtAddress;
  UINT8 ExtendedChecksum;
  UINT8 Reserved[3];
};
static_assert(sizeof(AcpiRsdp) == 36);
static_assert(offsetof(AcpiRsdp, XsdtAddress) == 24);

// PCI Firmware 3.3, 4.1.2: MCFG is the header, 8 reserved bytes, then 16-byte allocation entries.
struct __attribute__((packed)) McfgAllocation {
  UINT64 BaseAddress;
  UINT16 SegmentGroup;
  UINT8 StartBus;
  UINT8 EndBus;
  UINT32 Reserved;
};
static_assert(sizeof(McfgAllocation) == 16);
constexpr UINTN McfgFirstAllocationOffset = sizeof(EFI_ACPI_DESCRIPTION_HEADER) + 8;

}  // namespace fwside
