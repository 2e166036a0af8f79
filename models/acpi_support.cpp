#include "models/acpi_support.h"

#include "driver/platform/acpi_tables.h"
#include "models/board_models.h"
#include "models/member_call.h"

namespace models {

namespace {

// Framework ACPI support: the versions a served table belongs to (2.0 and later).
constexpr EFI_ACPI_TABLE_VERSION ServedTableVersions = EfiAcpiTableVersion2 | EfiAcpiTableVersion3;

// Compares exactly four bytes, because a plan's signatures are char[4] with no terminator.
bool IsSignature(const char *S, const char (&Literal)[5]) {
  return S[0] == Literal[0] && S[1] == Literal[1] && S[2] == Literal[2] && S[3] == Literal[3];
}

// Assembles the value byte by byte, so At needs no alignment; 24 01 00 00 gives 0x124. Bytes may
// be at most 8.
UINT64 GetLe(const UINT8 *At, UINTN Bytes) {
  UINT64 V = 0;
  for (UINTN I = 0; I < Bytes; ++I) V |= static_cast<UINT64>(At[I]) << (8 * I);
  return V;
}

VOID PutLe(UINT8 *At, UINTN Bytes, UINT64 V) {
  for (UINTN I = 0; I < Bytes; ++I) At[I] = static_cast<UINT8>(V >> (8 * I));
}

// Zeroed pages of ACPI reclaim memory below 4 GiB, as the firmware's own tables get them.
UINT8 *AcpiPages(UINTN Bytes) {
  // The address limit lets the FADT's 32-bit Dsdt field hold any address returned here.
  auto *P = static_cast<UINT8 *>(env::AllocateFirmwarePages(EfiACPIReclaimMemory, Bytes == 0 ? 1 : Bytes,
                                                             0xFFFFFFFF));
  if (P != nullptr) {
    for (UINTN I = 0; I < Bytes; ++I) P[I] = 0;
  }
  return P;
}

// A table of just its header (a whole FADT of revision 6 holds the DSDT's address), checksummed
// over its header Length, which *Length gets.
UINT8 *HeaderOnlyTable(const char *Signature, UINT32 DsdtField, const AcpiPlan &Plan, UINT32 *Length) {
  bool Fadt = IsSignature(Signature, "FACP");
  UINT32 Bytes = Fadt ? AcpiFadtRevision6Length : AcpiHeaderLength;
  *Length = Fadt && Plan.HasFadtLength ? Plan.FadtLength : Bytes;
  UINT8 *T = AcpiPages(Bytes);
  if (T == nullptr) return nullptr;
  CopyBytes(T, Signature, 4);
  PutLe(T + AcpiLengthOffset, 4, *Length);
  T[8] = Fadt ? AcpiFadtRevision6 : 1;
  CopyBytes(T + 10, "BOARD ", 6);
  CopyBytes(T + 16, "SIMTABLE", 8);
  PutLe(T + 24, 4, 1);
  CopyBytes(T + 28, "SIM ", 4);
  PutLe(T + 32, 4, 1);
  if (Fadt) {
    // Both fields are written even when the stated length ends before them: at a FadtLength of 36,
    // the Dsdt field at 40 is still filled.
    PutLe(T + offsetof(AcpiFadtPrefix, Dsdt), 4, DsdtField);
    PutLe(T + AcpiFadtXDsdtOffset, 8, DsdtField);
  }
  // Must come last, while the checksum byte is still zero. A sum of 0x2C stores 0xD4, so the
  // stated length sums to 0 modulo 256.
  T[AcpiChecksumOffset] = static_cast<UINT8>(0x100 - AcpiByteSum(T, *Length));
  return T;
}

}  // namespace

UINT8 AcpiByteSum(const UINT8 *Bytes, UINTN Size) {
  UINT8 Sum = 0;
  for (UINTN I = 0; I < Size; ++I) Sum = static_cast<UINT8>(Sum + Bytes[I]);
  return Sum;
}

EFI_STATUS AcpiSupport::Install(const AcpiPlan &Board) {
  Plan = Board;
  // Without a usable image nothing is built or published, yet this is a success; InstallResult
  // stays EFI_NOT_FOUND.
  if (Plan.Dsdt == nullptr || Plan.DsdtSize < AcpiHeaderLength) return EFI_SUCCESS;
  Length = static_cast<UINT32>(GetLe(Plan.Dsdt + AcpiLengthOffset, 4));
  // A header claiming 0x2000 bytes in an image of 0x1800 is served as 0x1800.
  if (Length > Plan.DsdtSize) Length = static_cast<UINT32>(Plan.DsdtSize);
  Dsdt = AcpiPages(Plan.DsdtSize);
  if (Dsdt == nullptr) return InstallResult = EFI_OUT_OF_RESOURCES;
  CopyBytes(Dsdt, Plan.Dsdt, Plan.DsdtSize);
  UINT32 DsdtField = Plan.HasFadtDsdt ? Plan.FadtDsdt : static_cast<UINT32>(U(Dsdt));
  for (UINTN I = 0; I < Plan.TableCount; ++I) {
    ServedAcpiTable T{};
    CopyBytes(T.Signature, Plan.Signatures[I], 4);
    if (IsSignature(T.Signature, "DSDT")) {
      T.Address = Dsdt;
      T.Length = Length;
    } else if ((T.Address = HeaderOnlyTable(T.Signature, DsdtField, Plan, &T.Length)) == nullptr) {
      return InstallResult = EFI_OUT_OF_RESOURCES;
    }
    Served.Add(T);
  }
  Protocol.GetAcpiTable = GetAcpiTable;
  Protocol.SetAcpiTable = reinterpret_cast<VOID *>(&UncalledMember);
  Protocol.PublishTables = reinterpret_cast<VOID *>(&UncalledMember);
  if (Plan.Support) {
    EFI_HANDLE Handle = nullptr;
    // A failure here shows only in InstallStatus(); Install itself still returns success, with the
    // tables built.
    InstallResult = env::InstallOnNewHandle(EfiAcpiSupportProtocolGuid, &Protocol, &Handle);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI AcpiSupport::UncalledMember() {
  env::UncalledMember("acpi-support", "EFI_ACPI_SUPPORT_PROTOCOL", 0, __builtin_return_address(0));
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI AcpiSupport::GetAcpiTable(EFI_ACPI_SUPPORT_PROTOCOL *This, INTN Index, VOID **Table,
                                            EFI_ACPI_TABLE_VERSION *Version, UINTN *Handle) {
  AcpiSupport &Self = env::Models().Acpi;
  MemberCall C(MemberId::GetAcpiTable, __builtin_return_address(0),
               {U(This), static_cast<UINT64>(Index), U(Table), U(Version), U(Handle)});
  return C.Serve([&]() -> EFI_STATUS {
    if (Table == nullptr || Version == nullptr || Handle == nullptr) return EFI_INVALID_PARAMETER;
    if (Index < 0 || static_cast<UINTN>(Index) >= Self.Served.Count()) return EFI_NOT_FOUND;
    *Table = Self.Served[static_cast<UINTN>(Index)].Address;
    *Version = ServedTableVersions;
    *Handle = static_cast<UINTN>(Index) + 1;
    C.Out(U(*Table));
    return EFI_SUCCESS;
  });
}

}  // namespace models
