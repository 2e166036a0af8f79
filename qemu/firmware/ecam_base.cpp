// Walks the ACPI tables from the configuration table to the MCFG allocation of segment 0.
#include "qemu/firmware/ecam_base.h"

#include "qemu/firmware/uefi_files.h"

namespace fwside {

static bool SignatureIs(const char *Field, const char *Expected, UINTN Length) {
  for (UINTN I = 0; I < Length; ++I) {
    if (Field[I] != Expected[I]) {
      return false;
    }
  }
  return true;
}

UINT64 FindEcamBase(const EFI_SYSTEM_TABLE *SystemTable) {
  const AcpiRsdp *Rsdp = nullptr;
  for (UINTN I = 0; I < SystemTable->NumberOfTableEntries; ++I) {
    if (GuidEquals(SystemTable->ConfigurationTable[I].VendorGuid, Acpi20TableGuid)) {
      Rsdp = static_cast<const AcpiRsdp *>(SystemTable->ConfigurationTable[I].VendorTable);
    }
  }
  if (Rsdp == nullptr || !SignatureIs(Rsdp->Signature, "RSD PTR ", 8) || Rsdp->Revision < 2 ||
      Rsdp->XsdtAddress == 0) {
    return 0;
  }
  const auto *Xsdt = reinterpret_cast<const EFI_ACPI_DESCRIPTION_HEADER *>(Rsdp->XsdtAddress);
  if (Xsdt->Signature != AcpiSignature("XSDT") || Xsdt->Length < sizeof(EFI_ACPI_DESCRIPTION_HEADER)) {
    return 0;
  }
  // ACPI 6.5, 5.2.8: 64-bit table addresses follow the header, unaligned.
  const auto *Entries = reinterpret_cast<const UINT8 *>(Xsdt) + sizeof(EFI_ACPI_DESCRIPTION_HEADER);
  UINTN Count = (Xsdt->Length - sizeof(EFI_ACPI_DESCRIPTION_HEADER)) / 8;
  for (UINTN I = 0; I < Count; ++I) {
    UINT64 Address = 0;
    for (UINTN B = 0; B < 8; ++B) {
      Address |= static_cast<UINT64>(Entries[8 * I + B]) << (8 * B);
    }
    const auto *Table = reinterpret_cast<const EFI_ACPI_DESCRIPTION_HEADER *>(Address);
    if (Table == nullptr || Table->Signature != AcpiSignature("MCFG")) {
      continue;
    }
    if (Table->Length < McfgFirstAllocationOffset + sizeof(McfgAllocation)) {
      return 0;
    }
    const auto *First = reinterpret_cast<const McfgAllocation *>(reinterpret_cast<const UINT8 *>(Table) +
                                                                 McfgFirstAllocationOffset);
    return First->SegmentGroup == 0 ? First->BaseAddress : 0;
  }
  return 0;
}

}  // namespace fwside
