// The DSDT region patch: locates the ACPI support protocol, walks its tables to the first FADT,
// reads the DSDT address from it, rewrites the "EXBU" declaration's offset and length in the DSDT
// and recomputes the DSDT checksum. The DSDT is read and written in place at its physical address.
#include "driver/acpi/dsdt_region_patch.h"

#include "driver/acpi/shared_nvs_buffer.h"
#include "driver/platform/located_interface.h"
#include "driver/platform/acpi_support_protocol.h"
#include "driver/platform/acpi_tables.h"
#include "driver/platform/hardware_access.h"

// ACPI 6.4, 20.2.3: the prefixes of a 32-bit and a 16-bit integer constant.
constexpr UINT8 AmlDWordPrefix = 0x0C;
constexpr UINT8 AmlWordPrefix = 0x0B;

// The DWord value ends where the length's prefix begins; the Word value ends the arguments.
static_assert(SharedRegionOffsetValueAt + 4 == SharedRegionLengthPrefixAt);
static_assert(SharedRegionLengthValueAt + 2 == SharedRegionArgumentLength);

EFI_STATUS FindSharedRegionDeclaration(EFI_PHYSICAL_ADDRESS Table, OpRegionMatch *Match) {
  const UINT32 Length = PhysRead32(Table + AcpiLengthOffset);
  const UINTN BodyLength = Length > AcpiHeaderLength ? Length - AcpiHeaderLength : 0;
  const auto *Body = reinterpret_cast<const UINT8 *>(Table + AcpiHeaderLength);
  EFI_STATUS Status = FindOpRegion(Body, BodyLength, SharedRegionName, SharedRegionArgumentLength, Match);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Arguments lies at or after the body's start, so this offset is at least the header's length.
  const UINT64 Arguments = reinterpret_cast<UINT64>(Match->Arguments) - Table;
  if (Arguments + SharedRegionArgumentLength > Length) {
    return EFI_INVALID_PARAMETER;
  }
  if (PhysRead8(Table + Arguments + SharedRegionOffsetPrefixAt) != AmlDWordPrefix ||
      PhysRead8(Table + Arguments + SharedRegionLengthPrefixAt) != AmlWordPrefix) {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_SUCCESS;
}

EFI_STATUS PatchSharedRegionInTable(EFI_PHYSICAL_ADDRESS Table, UINT32 RegionOffset) {
  OpRegionMatch Match;
  EFI_STATUS Status = FindSharedRegionDeclaration(Table, &Match);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  const EFI_PHYSICAL_ADDRESS Arguments = reinterpret_cast<EFI_PHYSICAL_ADDRESS>(Match.Arguments);
  PhysWrite32(Arguments + SharedRegionOffsetValueAt, RegionOffset);
  PhysWrite16(Arguments + SharedRegionLengthValueAt, static_cast<UINT16>(SharedNvsLength));

  const UINT32 Length = PhysRead32(Table + AcpiLengthOffset);
  PhysWrite8(Table + AcpiChecksumOffset, 0);
  UINT8 Sum = 0;
  for (UINT32 I = 0; I < Length; ++I) {
    Sum = static_cast<UINT8>(Sum + PhysRead8(Table + I));
  }
  PhysWrite8(Table + AcpiChecksumOffset, static_cast<UINT8>(0x100 - Sum));
  return EFI_SUCCESS;
}

VOID PatchDsdtSharedRegion(EFI_EVENT Event, VOID *Context) {
  if (SharedNvsAddress == 0) {
    return;
  }
  auto *AcpiSupport = LocateInterfaceAs<EFI_ACPI_SUPPORT_PROTOCOL>(&EfiAcpiSupportProtocolGuid);
  if (AcpiSupport == nullptr) {
    return;
  }
  const AcpiFadtPrefix *Fadt = nullptr;
  for (INTN Index = 0;; ++Index) {
    VOID *Table = nullptr;
    EFI_ACPI_TABLE_VERSION Version = 0;
    UINTN Handle = 0;
    if (EFI_ERROR(AcpiSupport->GetAcpiTable(AcpiSupport, Index, &Table, &Version, &Handle))) {
      return;
    }
    // A success without a table names nothing to read, and a "FACP" too short to hold the Dsdt
    // field is no FADT to read it from: the walk goes on past either.
    const auto *Header = static_cast<const EFI_ACPI_DESCRIPTION_HEADER *>(Table);
    if (Header != nullptr && Header->Signature == AcpiFadtSignature && Header->Length >= sizeof(AcpiFadtPrefix)) {
      Fadt = static_cast<const AcpiFadtPrefix *>(Table);
      break;
    }
  }
  const UINT32 Dsdt = Fadt->Dsdt;
  if (Dsdt == 0) {
    return;
  }
  (void)PatchSharedRegionInTable(Dsdt, static_cast<UINT32>(SharedNvsAddress));
}
