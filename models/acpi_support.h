// The board's ACPI tables and the ACPI support protocol that serves them by index: the DSDT from
// the board's AML image, a FADT whose Dsdt and X_DSDT fields point at it, and header-only tables
// of any other signature, each in ACPI reclaim memory below 4 GiB. The other two members are never
// called by the driver.
#pragma once

#include "driver/platform/acpi_support_protocol.h"
#include "driver/platform/acpi_tables.h"
#include "models/field_table.h"
#include "models/records.h"

namespace models {

constexpr UINTN AcpiTableCapacity = 16;

// Board-file section "acpi".
struct AcpiPlan {
  bool Support;           // the protocol is installed
  const UINT8 *Dsdt;      // the AML image (at least its 36-byte header); the tables are built only with one
  UINTN DsdtSize;
  UINTN TableCount;
  char Signatures[AcpiTableCapacity][4];  // served by GetAcpiTable, by index
  bool HasFadtDsdt;
  UINT32 FadtDsdt;        // the FADT's Dsdt field when given, else the DSDT's address
  // The FADT's header Length when the board serves a short one (36 to 276): the bytes past it stay
  // as a whole FADT's would be, its Dsdt field at 40 among them, so a read past the end finds the
  // DSDT's address rather than zeros.
  bool HasFadtLength;
  UINT32 FadtLength;
};

inline constexpr Field AcpiSignatureFields[] = {CharsField("signature", 0, 4, "a table signature")};
inline constexpr FieldTable AcpiSignatureTable = TableOf(4, AcpiSignatureFields);

inline constexpr Field AcpiFields[] = {
    FlagField("support_protocol", offsetof(AcpiPlan, Support), true, "the ACPI support interface is installed"),
    BytesField(offsetof(AcpiPlan, Dsdt), offsetof(AcpiPlan, DsdtSize), 0, 0, ~UINTN{0}, "the DSDT's AML image"),
    ListField("tables", offsetof(AcpiPlan, Signatures), offsetof(AcpiPlan, TableCount), AcpiSignatureTable,
              AcpiTableCapacity, "tables", "the tables it holds besides the FADT and the DSDT"),
    FlagField(nullptr, offsetof(AcpiPlan, HasFadtDsdt), false, "the FADT's Dsdt field is given"),
    {.Key = "fadt_dsdt_field", .Kind = FieldKind::Unsigned, .Offset = offsetof(AcpiPlan, FadtDsdt), .Size = 4,
     .Min = 0, .Max = 0, .Description = "the FADT's Dsdt field; only 0 can replace the DSDT's address",
     .PresenceOffset = offsetof(AcpiPlan, HasFadtDsdt)},
    FlagField(nullptr, offsetof(AcpiPlan, HasFadtLength), false, "the FADT's Length is given"),
    {.Key = "fadt_length", .Kind = FieldKind::Unsigned, .Offset = offsetof(AcpiPlan, FadtLength), .Size = 4,
     .Min = AcpiHeaderLength, .Max = AcpiFadtRevision6Length, .Options = FieldDecimal,
     .Default = AcpiFadtRevision6Length, .Description = "a FADT shorter than its full 276 bytes",
     .PresenceOffset = offsetof(AcpiPlan, HasFadtLength)},
};
inline constexpr FieldTable AcpiTable = TableOf(sizeof(AcpiPlan), AcpiFields);
static_assert(WellFormed(AcpiTable));

struct ServedAcpiTable {
  char Signature[4];
  UINT8 *Address;
  UINT32 Length;
};

class AcpiSupport {
 public:
  // Places the tables and installs the protocol if the board has it; EFI_OUT_OF_RESOURCES when
  // the firmware's memory cannot hold them.
  EFI_STATUS Install(const AcpiPlan &Plan);

  bool Built() const { return Dsdt != nullptr; }
  EFI_STATUS InstallStatus() const { return InstallResult; }
  const Records<ServedAcpiTable, AcpiTableCapacity> &Tables() const { return Served; }
  UINT8 *DsdtAddress() const { return Dsdt; }
  // The DSDT's header Length (at most the image's size), and the image as the board gave it.
  UINT32 DsdtLength() const { return Length; }
  const UINT8 *OriginalDsdt() const { return Plan.Dsdt; }
  UINTN DsdtImageSize() const { return Plan.DsdtSize; }

 private:
  static EFI_STATUS EFIAPI GetAcpiTable(EFI_ACPI_SUPPORT_PROTOCOL *This, INTN Index, VOID **Table,
                                        EFI_ACPI_TABLE_VERSION *Version, UINTN *Handle);
  static EFI_STATUS EFIAPI UncalledMember();

  EFI_ACPI_SUPPORT_PROTOCOL Protocol{};
  AcpiPlan Plan{};
  UINT8 *Dsdt = nullptr;
  UINT32 Length = 0;
  EFI_STATUS InstallResult = EFI_NOT_FOUND;
  Records<ServedAcpiTable, AcpiTableCapacity> Served;
};

// The sum of Bytes modulo 256; 0 for a table whose checksum is valid.
UINT8 AcpiByteSum(const UINT8 *Bytes, UINTN Size);

}  // namespace models
