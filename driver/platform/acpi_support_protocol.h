// The ACPI support protocol (Framework ACPI Support 0.9): GetAcpiTable is its first member.
#pragma once

#include "driver/platform/uefi_services.h"

// The ACPI versions a table belongs to, one bit each.
using EFI_ACPI_TABLE_VERSION = UINT32;
constexpr EFI_ACPI_TABLE_VERSION EfiAcpiTableVersion2 = 1u << 2;
constexpr EFI_ACPI_TABLE_VERSION EfiAcpiTableVersion3 = 1u << 3;

struct EFI_ACPI_SUPPORT_PROTOCOL;

using EFI_ACPI_GET_ACPI_TABLE = EFI_STATUS(EFIAPI *)(EFI_ACPI_SUPPORT_PROTOCOL *This, INTN Index, VOID **Table,
                                                     EFI_ACPI_TABLE_VERSION *Version, UINTN *Handle);

struct EFI_ACPI_SUPPORT_PROTOCOL {
  EFI_ACPI_GET_ACPI_TABLE GetAcpiTable;
  VOID *SetAcpiTable;
  VOID *PublishTables;
};
static_assert(offsetof(EFI_ACPI_SUPPORT_PROTOCOL, GetAcpiTable) == 0);

constexpr EFI_GUID EfiAcpiSupportProtocolGuid = {0xDBFF9D55, 0x89B7, 0x46DA, {0xBD, 0xDF, 0x67, 0x7D, 0x3D, 0xC0, 0x24, 0x1D}};
