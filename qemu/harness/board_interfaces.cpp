// The platform interfaces the harness provides to the driver; see board_interfaces.h.
#include "qemu/harness/board_interfaces.h"

#include "driver/platform/acpi_support_protocol.h"
#include "driver/platform/acpi_tables.h"
#include "driver/platform/controller_ready_protocol.h"
#include "driver/platform/device_record_protocol.h"
#include "driver/platform/legacy_bios_protocol.h"
#include "driver/platform/legacy_platform_link.h"
#include "driver/platform/legacy_services_protocol.h"
#include "driver/platform/pci_io_protocol.h"
#include "driver/platform/platform_services_protocol.h"
#include "driver/platform/platform_slot_protocol.h"
#include "driver/platform/rendezvous_peer_protocol.h"
#include "driver/platform/storage_ready_group.h"
#include "driver/platform/token_access_protocol.h"
#include "qemu/harness/port_io.h"
#include "qemu/harness/service_recorder.h"

namespace harness {
namespace {

UINT64 U(const VOID *P) { return reinterpret_cast<UINT64>(P); }

// A member the driver never calls, put into an interface's untyped slot: it records the call.
using UnusedMemberFunction = EFI_STATUS(EFIAPI *)(VOID *This);
VOID *UnusedMember(UnusedMemberFunction F) { return reinterpret_cast<VOID *>(F); }

EFI_BOOT_SERVICES *Boot;

// ---- PCI configuration mechanism #1 and Q35's PAM0 -------------------------------------------

// PCI Local Bus 3.0, 3.2.2.3.2: the address dword at 0xCF8, data at 0xCFC + (offset & 3).
constexpr UINT16 ConfigAddressPort = 0xCF8;
constexpr UINT16 ConfigDataPort = 0xCFC;

UINT32 ConfigAddress(UINT8 Bus, UINT8 Device, UINT8 Function, UINT8 Offset) {
  return 0x80000000u | UINT32{Bus} << 16 | UINT32{Device} << 11 | UINT32{Function} << 8 | (Offset & 0xFCu);
}

UINT32 ConfigRead32(UINT8 Bus, UINT8 Device, UINT8 Function, UINT8 Offset) {
  OutDword(ConfigAddressPort, ConfigAddress(Bus, Device, Function, Offset));
  return InDword(ConfigDataPort);
}

UINT8 ConfigRead8(UINT8 Bus, UINT8 Device, UINT8 Function, UINT8 Offset) {
  OutDword(ConfigAddressPort, ConfigAddress(Bus, Device, Function, Offset));
  return InByte(static_cast<UINT16>(ConfigDataPort + (Offset & 3)));
}

VOID ConfigWrite8(UINT8 Bus, UINT8 Device, UINT8 Function, UINT8 Offset, UINT8 Value) {
  OutDword(ConfigAddressPort, ConfigAddress(Bus, Device, Function, Offset));
  OutByte(static_cast<UINT16>(ConfigDataPort + (Offset & 3)), Value);
}

// Q35 (Intel 3 Series MCH): PAM0 at 0:0.0 offset 0x90; its bits 5:4 govern 0xF0000-0xFFFFF.
// 0x30 maps the segment as read/write RAM, 0x10 as read-only RAM (stores are dropped).
constexpr UINT8 Pam0Offset = 0x90;
constexpr UINT8 Pam0ReadWrite = 0x30;
constexpr UINT8 Pam0ReadOnly = 0x10;
constexpr UINT8 Pam0SegmentMask = 0x30;

VOID SetPam0(UINT8 Segment) {
  UINT8 Old = ConfigRead8(0, 0, 0, Pam0Offset);
  ConfigWrite8(0, 0, 0, Pam0Offset, static_cast<UINT8>((Old & ~Pam0SegmentMask) | Segment));
}

constexpr UINT64 FSegmentBase = 0xF0000;
constexpr UINTN FSegmentSize = 0x10000;

// The BBS table as the harness writes it: whole 69-byte entries.
constexpr UINTN BbsBootPriority = offsetof(BBS_TABLE, BootPriority);
constexpr UINTN BbsHandle = offsetof(BBS_TABLE, IBV1);  // IBV1 (low half) and IBV2 (high half)
constexpr UINT16 BbsIgnoreEntry = 0xFFFC;
static_assert(offsetof(BBS_TABLE, IBV2) == BbsHandle + 4);

UINT64 Le(const UINT8 *At, UINTN Bytes) {
  UINT64 V = 0;
  for (UINTN I = 0; I < Bytes; ++I) {
    V |= static_cast<UINT64>(At[I]) << (8 * I);
  }
  return V;
}

VOID PutLe(UINT8 *At, UINTN Bytes, UINT64 V) {
  for (UINTN I = 0; I < Bytes; ++I) {
    At[I] = static_cast<UINT8>(V >> (8 * I));
  }
}

// ---- The legacy side's state ---------------------------------------------------------------------

struct RemovalRecord {
  UINT8 Index;
  EFI_STATUS Status;
  bool Injected;
  bool HasEntry;
  UINT8 Entry[BbsEntrySize];
};

struct LegacyState {
  const LegacyPlan *Plan;
  bool Installed;
  UINT8 Pam0AtStart;
  bool ImageGiven;
  bool ImageLoaded;  // the F segment read back as the image after the copy
  UINT8 *Image;      // the harness's copy, to diff against
  LegacyServicesProtocol Services;
  PlatformLegacyBiosInstance Bios;
  EFI_STATUS ServicesStatus;
  EFI_STATUS BiosStatus;
  EFI_HANDLE PathHandles[DevicePathCapacity];
  EFI_STATUS PathStatus[DevicePathCapacity];
  UINT8 *Table;
  UINT16 Count;
  UINT8 HddInfo[64];
  RemovalRecord Removals[64];
  UINTN RemovalCount;
  UINTN UnexpectedCalls;
};

LegacyState L;

EFI_STATUS EFIAPI LegacyUnusedMember(VOID *This) {
  ++L.UnexpectedCalls;
  CallRecord *R = BeginProvidedCall(Service::UnexpectedMember, __builtin_return_address(0), 1, U(This));
  FinishProvidedCall(R, EFI_UNSUPPORTED);
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI OpenLegacyRegion(UINT32 RegionStart, UINT32 RegionLength, UINT32 *Out1, UINT32 *Out2) {
  CallRecord *R = BeginProvidedCall(Service::OpenLegacyRegion, __builtin_return_address(0), 4, RegionStart,
                                    RegionLength, U(Out1), U(Out2));
  EFI_STATUS Status;
  if (InjectedProvidedCall(R, Service::OpenLegacyRegion, &Status)) {
    FinishProvidedCall(R, Status, true);  // the register write does not happen: the segment stays read-only
    return Status;
  }
  if (RegionStart < FSegmentBase || RegionLength == 0 ||
      static_cast<UINT64>(RegionStart) + RegionLength > FSegmentBase + FSegmentSize) {
    FinishProvidedCall(R, EFI_INVALID_PARAMETER);
    return EFI_INVALID_PARAMETER;
  }
  // The chipset opens the F segment as one granule.
  SetPam0(Pam0ReadWrite);
  if (Out1 != nullptr) {
    *Out1 = static_cast<UINT32>(FSegmentBase);
  }
  if (Out2 != nullptr) {
    *Out2 = static_cast<UINT32>(FSegmentSize);
  }
  FinishProvidedCall(R, EFI_SUCCESS);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CloseLegacyRegion(UINT32 RegionStart, UINT32 RegionLength) {
  CallRecord *R =
      BeginProvidedCall(Service::CloseLegacyRegion, __builtin_return_address(0), 2, RegionStart, RegionLength);
  EFI_STATUS Status;
  if (InjectedProvidedCall(R, Service::CloseLegacyRegion, &Status)) {
    FinishProvidedCall(R, Status, true);
    return Status;
  }
  if (RegionStart < FSegmentBase || RegionLength == 0 ||
      static_cast<UINT64>(RegionStart) + RegionLength > FSegmentBase + FSegmentSize) {
    FinishProvidedCall(R, EFI_INVALID_PARAMETER);
    return EFI_INVALID_PARAMETER;
  }
  SetPam0(Pam0ReadOnly);
  FinishProvidedCall(R, EFI_SUCCESS);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI RemoveBbsEntry(LegacyServicesProtocol *This, UINT8 EntryIndex) {
  CallRecord *R = BeginProvidedCall(Service::RemoveBbsEntry, __builtin_return_address(0), 2, U(This), EntryIndex);
  RemovalRecord Record{};
  Record.Index = EntryIndex;
  if (InjectedProvidedCall(R, Service::RemoveBbsEntry, &Record.Status)) {
    Record.Injected = true;
  } else if (This != &L.Services || EntryIndex >= L.Count) {
    Record.Status = EFI_INVALID_PARAMETER;
  } else {
    UINT8 *Entry = L.Table + EntryIndex * BbsEntrySize;
    Record.HasEntry = true;
    for (UINTN I = 0; I < BbsEntrySize; ++I) {
      Record.Entry[I] = Entry[I];
    }
    if (!L.Plan->Compact) {
      PutLe(Entry + BbsBootPriority, 2, BbsIgnoreEntry);
    } else {
      // The following entries move down by one; the freed last entry is cleared.
      UINT8 *End = L.Table + L.Count * BbsEntrySize;
      for (UINT8 *P = Entry; P + BbsEntrySize < End; ++P) {
        *P = P[BbsEntrySize];
      }
      for (UINT8 *P = End - BbsEntrySize; P < End; ++P) {
        *P = 0;
      }
      --L.Count;
    }
    Record.Status = EFI_SUCCESS;
  }
  FinishProvidedCall(R, Record.Status, Record.Injected);
  if (R != nullptr && L.RemovalCount < sizeof L.Removals / sizeof L.Removals[0]) {
    L.Removals[L.RemovalCount++] = Record;
  }
  return Record.Status;
}

EFI_STATUS EFIAPI GetBbsInfo(EFI_LEGACY_BIOS_PROTOCOL *This, UINT16 *HddCount, HDD_INFO **HddInfo, UINT16 *BbsCount,
                             BBS_TABLE **BbsTable) {
  CallRecord *R = BeginProvidedCall(Service::GetBbsInfo, __builtin_return_address(0), 5, U(This), U(HddCount),
                                    U(HddInfo), U(BbsCount), U(BbsTable));
  EFI_STATUS Status;
  if (InjectedProvidedCall(R, Service::GetBbsInfo, &Status)) {
    FinishProvidedCall(R, Status, true);
    return Status;
  }
  if (This != &L.Bios.Bios || HddCount == nullptr || HddInfo == nullptr || BbsCount == nullptr || BbsTable == nullptr) {
    FinishProvidedCall(R, EFI_INVALID_PARAMETER);
    return EFI_INVALID_PARAMETER;
  }
  *HddCount = 0;
  *HddInfo = nullptr;
  *BbsCount = L.Count;
  *BbsTable = reinterpret_cast<BBS_TABLE *>(L.Table);
  if (R != nullptr) {
    R->Out = L.Count;
  }
  FinishProvidedCall(R, EFI_SUCCESS);
  return EFI_SUCCESS;
}

EFI_STATUS InstallOnNewHandle(EFI_HANDLE *Handle, const EFI_GUID *Guid, VOID *Interface) {
  *Handle = nullptr;
  return Boot->InstallMultipleProtocolInterfaces(Handle, Guid, Interface, nullptr);
}

}  // namespace

VOID InstallLegacySide(EFI_BOOT_SERVICES *BootServices, const LegacyPlan &Plan, const UINT8 *Image, UINTN ImageSize) {
  Boot = BootServices;
  L.Plan = &Plan;
  if (!Plan.Present) {
    return;
  }
  L.Installed = true;
  L.Pam0AtStart = ConfigRead8(0, 0, 0, Pam0Offset);
  // The board's image goes into the F segment as the platform places it: open, copy, close.
  if (Image != nullptr && ImageSize == FSegmentSize &&
      !EFI_ERROR(Boot->AllocatePool(EfiLoaderData, FSegmentSize, reinterpret_cast<VOID **>(&L.Image)))) {
    L.ImageGiven = true;
    for (UINTN I = 0; I < FSegmentSize; ++I) {
      L.Image[I] = Image[I];
    }
    SetPam0(Pam0ReadWrite);
    auto *F = reinterpret_cast<volatile UINT8 *>(FSegmentBase);
    for (UINTN I = 0; I < FSegmentSize; ++I) {
      F[I] = L.Image[I];
    }
    SetPam0(Pam0ReadOnly);
    L.ImageLoaded = true;
    for (UINTN I = 0; I < FSegmentSize && L.ImageLoaded; ++I) {
      L.ImageLoaded = F[I] == L.Image[I];
    }
  }
  // Device paths, each on a handle of its own, from pool the harness owns.
  for (UINTN I = 0; I < Plan.PathCount; ++I) {
    UINT8 *Copy = nullptr;
    L.PathStatus[I] = Boot->AllocatePool(EfiBootServicesData, Plan.Paths[I].Size, reinterpret_cast<VOID **>(&Copy));
    if (!EFI_ERROR(L.PathStatus[I])) {
      for (UINTN B = 0; B < Plan.Paths[I].Size; ++B) {
        Copy[B] = Plan.Paths[I].Bytes[B];
      }
      L.PathStatus[I] = InstallOnNewHandle(&L.PathHandles[I], &EfiDevicePathProtocolGuid, Copy);
    }
  }
  // The BBS table, with the handles of the paths its entries name.
  UINTN Bytes = (Plan.BbsCount > 0 ? Plan.BbsCount : 1) * BbsEntrySize;
  if (!EFI_ERROR(Boot->AllocatePool(EfiBootServicesData, Bytes, reinterpret_cast<VOID **>(&L.Table)))) {
    for (UINTN I = 0; I < Plan.BbsCount; ++I) {
      UINT8 *Entry = L.Table + I * BbsEntrySize;
      for (UINTN B = 0; B < BbsEntrySize; ++B) {
        Entry[B] = Plan.Bbs[I].Entry[B];
      }
      if (Plan.Bbs[I].Path >= 0) {
        PutLe(Entry + BbsHandle, 8, U(L.PathHandles[Plan.Bbs[I].Path]));
      }
    }
    L.Count = static_cast<UINT16>(Plan.BbsCount);
  }
  VOID *X = UnusedMember(LegacyUnusedMember);
  L.Services = {X, X, X, RemoveBbsEntry, X, OpenLegacyRegion, CloseLegacyRegion};
  L.Bios = {{X, X, X, X, X, X, GetBbsInfo, X, X, X, X, X}, nullptr, nullptr};
  EFI_HANDLE Handle;
  L.ServicesStatus =
      Plan.Services ? InstallOnNewHandle(&Handle, &LegacyServicesProtocolGuid, &L.Services) : EFI_NOT_FOUND;
  L.BiosStatus = Plan.Bios ? InstallOnNewHandle(&Handle, &EfiLegacyBiosProtocolGuid, &L.Bios) : EFI_NOT_FOUND;
}

VOID ReportLegacySide(JsonWriter &J) {
  J.BeginObject("legacy");
  J.Bool("installed", L.Installed);
  if (L.Installed) {
    const LegacyPlan &Plan = *L.Plan;
    UINT8 Pam0 = ConfigRead8(0, 0, 0, Pam0Offset);
    J.Hex("pam0_at_start", L.Pam0AtStart);
    J.Number("pam0_writes_by_harness", L.ImageGiven ? 2 : 0);  // the image copy's open and close
    J.Hex("pam0_at_end", Pam0);
    J.Bool("image_given", L.ImageGiven);
    J.Bool("image_loaded", L.ImageLoaded);
    J.Status("services_status", L.ServicesStatus);
    J.Status("bios_status", L.BiosStatus);
    J.Number("unexpected_member_calls", L.UnexpectedCalls);
    J.BeginArray("device_paths");
    for (UINTN I = 0; I < Plan.PathCount; ++I) {
      J.BeginObject();
      J.String("name", Plan.Paths[I].Name);
      J.Status("status", L.PathStatus[I]);
      J.Hex("handle", U(L.PathHandles[I]));
      J.EndObject();
    }
    J.EndArray();
  }
  J.EndObject();
}

VOID ObserveLegacySide(report::ObservedLegacy &O, report::ObservedRemoval *Removals, report::ObservedBbsEntry *Bbs,
                       UINTN BbsCapacity) {
  if (!L.Installed) {
    return;
  }
  O.Present = true;
  UINT8 Pam0 = ConfigRead8(0, 0, 0, Pam0Offset);
  O.WindowOpenAtEnd = (Pam0 & Pam0SegmentMask) == Pam0ReadWrite;
  O.FSegmentBase = FSegmentBase;
  O.FSegmentSize = FSegmentSize;
  if (L.ImageGiven) {
    static UINT8 Now[FSegmentSize];
    const auto *F = reinterpret_cast<const volatile UINT8 *>(FSegmentBase);
    for (UINTN I = 0; I < FSegmentSize; ++I) {
      Now[I] = F[I];
    }
    O.FSegmentBefore = L.Image;
    O.FSegmentAfter = Now;
  }
  for (UINTN I = 0; I < L.RemovalCount; ++I) {
    const RemovalRecord &R = L.Removals[I];
    Removals[I] = {R.Index, R.Status, R.Injected, R.HasEntry ? R.Entry : nullptr};
  }
  O.Removals = Removals;
  O.RemovalCount = L.RemovalCount;
  const LegacyPlan &Plan = *L.Plan;
  for (UINTN I = 0; L.Table != nullptr && I < L.Count && I < BbsCapacity; ++I) {
    const UINT8 *E = L.Table + I * BbsEntrySize;
    UINT64 Handle = Le(E + BbsHandle, 8);
    Bbs[I] = {E, nullptr};
    for (UINTN P = 0; P < Plan.PathCount; ++P) {
      if (Handle != 0 && Handle == U(L.PathHandles[P])) {
        Bbs[I].PathName = Plan.Paths[P].Name;
      }
    }
    O.BbsCount = I + 1;
  }
  O.Bbs = Bbs;
}

// ---- The ACPI side ---------------------------------------------------------------------------

namespace {

// The FADT the harness serves is a whole one of revision 6 (driver/platform/acpi_tables.h).
constexpr UINTN FadtDsdtOffset = offsetof(AcpiFadtPrefix, Dsdt);
constexpr UINTN DsdtCapacity = 64u << 10;
constexpr EFI_ACPI_TABLE_VERSION ServedTableVersions = EfiAcpiTableVersion2 | EfiAcpiTableVersion3;

struct ServedTable {
  UINT8 *Address;
  UINTN Length;
};

struct AcpiState {
  const AcpiPlan *Plan;
  bool Installed;
  EFI_STATUS Status;
  EFI_ACPI_SUPPORT_PROTOCOL Protocol;
  ServedTable Tables[AcpiTableCapacity];
  UINTN TableCount;
  UINT8 *Dsdt;  // in firmware memory
  UINTN DsdtLength;
  UINT8 Original[DsdtCapacity];
};

AcpiState A;

UINT8 ByteSum(const UINT8 *P, UINTN Size) {
  UINT8 Sum = 0;
  for (UINTN I = 0; I < Size; ++I) {
    Sum = static_cast<UINT8>(Sum + P[I]);
  }
  return Sum;
}

// Pages of ACPI reclaim memory below 4 GiB, as the firmware's own ACPI tables get them.
UINT8 *AcpiPages(UINTN Bytes) {
  EFI_PHYSICAL_ADDRESS Address = 0xFFFFFFFF;
  if (EFI_ERROR(Boot->AllocatePages(AllocateMaxAddress, EfiACPIReclaimMemory, (Bytes + EFI_PAGE_SIZE - 1) / EFI_PAGE_SIZE,
                                    &Address))) {
    return nullptr;
  }
  auto *P = reinterpret_cast<UINT8 *>(Address);
  for (UINTN I = 0; I < Bytes; ++I) {
    P[I] = 0;
  }
  return P;
}

EFI_STATUS EFIAPI GetAcpiTable(EFI_ACPI_SUPPORT_PROTOCOL *This, INTN Index, VOID **Table, EFI_ACPI_TABLE_VERSION *Version,
                               UINTN *Handle) {
  CallRecord *R = BeginProvidedCall(Service::GetAcpiTable, __builtin_return_address(0), 5, U(This),
                                    static_cast<UINT64>(Index), U(Table), U(Version), U(Handle));
  EFI_STATUS Status;
  if (InjectedProvidedCall(R, Service::GetAcpiTable, &Status)) {
    FinishProvidedCall(R, Status, true);
    return Status;
  }
  if (Table == nullptr || Version == nullptr || Handle == nullptr) {
    Status = EFI_INVALID_PARAMETER;
  } else if (Index < 0 || static_cast<UINTN>(Index) >= A.TableCount) {
    Status = EFI_NOT_FOUND;
  } else {
    *Table = A.Tables[Index].Address;
    *Version = ServedTableVersions;
    *Handle = static_cast<UINTN>(Index) + 1;
    if (R != nullptr) {
      R->Out = U(A.Tables[Index].Address);
    }
    Status = EFI_SUCCESS;
  }
  FinishProvidedCall(R, Status);
  return Status;
}

bool Signature(const char *S, const char *Literal) {
  return S[0] == Literal[0] && S[1] == Literal[1] && S[2] == Literal[2] && S[3] == Literal[3];
}

}  // namespace

VOID InstallAcpiSide(const AcpiPlan &Plan, const UINT8 *Dsdt, UINTN DsdtSize) {
  A.Plan = &Plan;
  if (!Plan.Present || Dsdt == nullptr || DsdtSize < AcpiHeaderLength || DsdtSize > DsdtCapacity) {
    return;
  }
  A.Installed = true;
  A.DsdtLength = static_cast<UINTN>(Le(Dsdt + AcpiLengthOffset, 4));
  if (A.DsdtLength > DsdtSize) {
    A.DsdtLength = DsdtSize;
  }
  for (UINTN I = 0; I < DsdtSize; ++I) {
    A.Original[I] = Dsdt[I];
  }
  A.Dsdt = AcpiPages(DsdtSize);
  if (A.Dsdt == nullptr) {
    A.Status = EFI_OUT_OF_RESOURCES;
    return;
  }
  for (UINTN I = 0; I < DsdtSize; ++I) {
    A.Dsdt[I] = Dsdt[I];
  }
  for (UINTN T = 0; T < Plan.TableCount; ++T) {
    const char *Sig = Plan.Signatures[T];
    if (Signature(Sig, "DSDT")) {
      A.Tables[A.TableCount++] = {A.Dsdt, A.DsdtLength};
      continue;
    }
    UINTN Length = Signature(Sig, "FACP") ? AcpiFadtRevision6Length : AcpiHeaderLength;
    UINT8 *P = AcpiPages(Length);
    if (P == nullptr) {
      A.Status = EFI_OUT_OF_RESOURCES;
      return;
    }
    for (UINTN I = 0; I < 4; ++I) {
      P[I] = static_cast<UINT8>(Sig[I]);
    }
    PutLe(P + AcpiLengthOffset, 4, Length);
    P[8] = Signature(Sig, "FACP") ? AcpiFadtRevision6 : 1;
    if (Signature(Sig, "FACP")) {
      UINT32 DsdtField = Plan.HasFadtDsdt ? Plan.FadtDsdt : static_cast<UINT32>(U(A.Dsdt));
      PutLe(P + FadtDsdtOffset, 4, DsdtField);
      PutLe(P + AcpiFadtXDsdtOffset, 8, DsdtField);
    }
    P[AcpiChecksumOffset] = static_cast<UINT8>(0x100 - ByteSum(P, Length));
    A.Tables[A.TableCount++] = {P, Length};
  }
  A.Protocol = {GetAcpiTable, UnusedMember(LegacyUnusedMember), UnusedMember(LegacyUnusedMember)};
  EFI_HANDLE Handle;
  A.Status = Plan.Support ? InstallOnNewHandle(&Handle, &EfiAcpiSupportProtocolGuid, &A.Protocol) : EFI_NOT_FOUND;
}

VOID ReportAcpiSide(JsonWriter &J) {
  J.BeginObject("acpi");
  J.Bool("installed", A.Installed);
  if (A.Installed) {
    J.Status("status", A.Status);
    J.BeginArray("tables");
    for (UINTN T = 0; T < A.TableCount; ++T) {
      J.BeginObject();
      J.Hex("address", U(A.Tables[T].Address));
      J.Bytes("signature", A.Tables[T].Address, 4);
      J.EndObject();
    }
    J.EndArray();
    if (A.Dsdt != nullptr) {
      J.Hex("dsdt_address", U(A.Dsdt));
      J.Number("dsdt_length", A.DsdtLength);
    }
  }
  J.EndObject();
}

VOID ObserveAcpiSide(report::ObservedAcpi &O, char *Signatures, UINTN TableCapacity) {
  if (!A.Installed) {
    return;
  }
  O.Present = true;
  for (UINTN T = 0; T < A.TableCount && T < TableCapacity; ++T) {
    for (UINTN I = 0; I < 4; ++I) {
      Signatures[4 * T + I] = static_cast<char>(A.Tables[T].Address[I]);
    }
    O.TableCount = T + 1;
  }
  O.Signatures = Signatures;
  if (A.Dsdt != nullptr) {
    O.DsdtBefore = A.Original;
    O.DsdtAfter = A.Dsdt;
    O.DsdtLength = A.DsdtLength;
  }
}

// ---- The onboard LAN controller ----------------------------------------------------------------

namespace {

struct LanState {
  bool Read;
  UINT32 Id;
  UINT32 Class;
  UINT8 CommandAtStart;   // as the driver finds it
  UINT8 CommandFirmware;  // as the firmware left it
  UINT32 Bar0;
  UINT8 Station[6];
};

LanState Lan;

constexpr UINT8 LanDevice = 0x19;
constexpr UINT8 LanTraceMarker = 0xE2;

}  // namespace

VOID ReadOnboardLan(const SetupSidePlan &Plan) {
  Lan.Read = true;
  Lan.Id = ConfigRead32(0, LanDevice, 0, 0x00);
  Lan.Class = ConfigRead32(0, LanDevice, 0, 0x08);
  Lan.CommandAtStart = ConfigRead8(0, LanDevice, 0, 0x04);
  Lan.Bar0 = ConfigRead32(0, LanDevice, 0, 0x10);
  if ((Lan.Id & 0xFFFF) == 0xFFFF || (Lan.Bar0 & 1) != 0) {
    return;
  }
  ConfigWrite8(0, LanDevice, 0, 0x04, static_cast<UINT8>(Lan.CommandAtStart | 0x02));
  const auto *Station = reinterpret_cast<const volatile UINT8 *>(static_cast<UINT64>(Lan.Bar0 & ~0xFu) + 0x40);
  for (UINTN I = 0; I < 6; ++I) {
    Lan.Station[I] = Station[I];
  }
  ConfigWrite8(0, LanDevice, 0, 0x04, Lan.CommandAtStart);
  Lan.CommandFirmware = Lan.CommandAtStart;
  if (Plan.LanCommandGiven) {
    ConfigWrite8(0, LanDevice, 0, 0x04, Plan.LanCommand);
    Lan.CommandAtStart = ConfigRead8(0, LanDevice, 0, 0x04);
  }
  // A marker in QEMU's trace of configuration writes: the Interrupt Line register set to
  // LanTraceMarker and put back. The controller's writes after it are the driver's.
  UINT8 Line = ConfigRead8(0, LanDevice, 0, 0x3C);
  ConfigWrite8(0, LanDevice, 0, 0x3C, LanTraceMarker);
  ConfigWrite8(0, LanDevice, 0, 0x3C, Line);
}

VOID ReportOnboardLan(JsonWriter &J) {
  J.BeginObject("onboard_lan");
  bool Present = Lan.Read && (Lan.Id & 0xFFFF) != 0xFFFF;
  J.Bool("present", Present);
  if (Present) {
    J.Hex("bar0", Lan.Bar0);
    J.Hex("command_as_firmware_left_it", Lan.CommandFirmware);
  }
  J.EndObject();
}

VOID ObserveOnboardLan(report::ObservedLan &O) {
  if (!Lan.Read || (Lan.Id & 0xFFFF) == 0xFFFF) {
    return;
  }
  O.Present = true;
  O.VendorId = static_cast<UINT16>(Lan.Id & 0xFFFF);
  O.ClassCode = Lan.Class >> 8;
  O.CommandAtStart = Lan.CommandAtStart;
  O.CommandAtEnd = ConfigRead8(0, LanDevice, 0, 0x04);
  for (UINTN I = 0; I < 6; ++I) {
    O.StationAddress[I] = Lan.Station[I];
  }
  O.BarsSeen = true;
  for (UINTN I = 0; I < report::PciBarCount; ++I) {
    O.Bars[I] = ConfigRead32(0, LanDevice, 0, static_cast<UINT8>(0x10 + 4 * I));
  }
  // The command register's writes are in QEMU's trace, which the runner reads.
}

// ---- The token store and the platform services -------------------------------------------------

namespace {

// The request record, taken as its 16 bytes.
constexpr UINTN ServiceRequestSize = sizeof(ServiceRequest);

struct TokenAccess {
  bool Write;
  UINT64 Token;
  bool KnownNamespace;
  UINT64 Size;
  UINTN ValueSize;
  UINT8 Value[TokenValueCapacity];
  EFI_STATUS Status;
};

struct ServiceCall {
  bool HasRequest;
  UINT8 Request[ServiceRequestSize];
  BOOLEAN Flag;
  EFI_STATUS Status;
};

struct SetupSideState {
  const SetupSidePlan *Plan;
  TokenAccessProtocol Tokens;
  PlatformServicesProtocol Services;
  EFI_STATUS TokensStatus;
  EFI_STATUS ServicesStatus;
  TokenPlan Current[TokenCapacity];
  TokenAccess Accesses[32];
  UINTN AccessCount;
  ServiceCall Calls[16];
  UINTN CallCount;
  UINTN UnexpectedCalls;
};

SetupSideState T;

TokenPlan *FindToken(UINT64 Token) {
  for (UINTN I = 0; I < T.Plan->TokenCount; ++I) {
    if (T.Current[I].Token == Token) {
      return &T.Current[I];
    }
  }
  return nullptr;
}

VOID Keep(const TokenAccess &Access) {
  if (T.AccessCount < sizeof T.Accesses / sizeof T.Accesses[0]) {
    T.Accesses[T.AccessCount++] = Access;
  }
}

EFI_STATUS EFIAPI GetTokenValue(TokenAccessProtocol *This, UINTN Token, EFI_GUID *Namespace, UINTN *Size, VOID *Buffer) {
  CallRecord *R = BeginProvidedCall(Service::GetTokenValue, __builtin_return_address(0), 5, U(This), Token,
                                    U(Namespace), U(Size), U(Buffer));
  if (R != nullptr && Namespace != nullptr) {
    R->HasGuid = true;
    R->Guid = *Namespace;
  }
  TokenAccess Access{false, Token, Namespace != nullptr && GuidEquals(*Namespace, TokenNamespaceGuid),
                     Size == nullptr ? 0 : *Size, 0, {}, EFI_SUCCESS};
  if (R != nullptr && Size != nullptr) {
    R->In = *Size;
  }
  TokenPlan *K = FindToken(Token);
  if (InjectedProvidedCall(R, Service::GetTokenValue, &Access.Status)) {
    FinishProvidedCall(R, Access.Status, true);
    Keep(Access);
    return Access.Status;
  }
  if (Size == nullptr || Buffer == nullptr) {
    Access.Status = EFI_INVALID_PARAMETER;
  } else if (!Access.KnownNamespace || Token > 0xFFFFFFFF || K == nullptr) {
    Access.Status = EFI_NOT_FOUND;
  } else if (!K->Readable) {
    Access.Status = EFI_DEVICE_ERROR;  // nothing is stored
  } else if (*Size < K->Size) {
    *Size = K->Size;
    Access.Status = EFI_BUFFER_TOO_SMALL;
  } else {
    for (UINTN I = 0; I < K->Size; ++I) {
      static_cast<UINT8 *>(Buffer)[I] = K->Value[I];
      Access.Value[I] = K->Value[I];
    }
    Access.ValueSize = K->Size;
    *Size = K->Size;
  }
  FinishProvidedCall(R, Access.Status);
  Keep(Access);
  return Access.Status;
}

EFI_STATUS EFIAPI SetTokenValue(TokenAccessProtocol *This, UINTN Token, EFI_GUID *Namespace, UINTN Size, VOID *Buffer) {
  CallRecord *R = BeginProvidedCall(Service::SetTokenValue, __builtin_return_address(0), 5, U(This), Token,
                                    U(Namespace), Size, U(Buffer));
  if (R != nullptr && Namespace != nullptr) {
    R->HasGuid = true;
    R->Guid = *Namespace;
  }
  TokenAccess Access{true, Token, Namespace != nullptr && GuidEquals(*Namespace, TokenNamespaceGuid), Size, 0, {},
                     EFI_SUCCESS};
  if (Buffer != nullptr && Size <= TokenValueCapacity) {
    for (UINTN I = 0; I < Size; ++I) {
      Access.Value[I] = static_cast<const UINT8 *>(Buffer)[I];
    }
    Access.ValueSize = Size;
    if (R != nullptr) {
      R->DataLength = Size;
      for (UINTN I = 0; I < Size; ++I) {
        R->Data[I] = Access.Value[I];
      }
    }
  }
  TokenPlan *K = FindToken(Token);
  if (InjectedProvidedCall(R, Service::SetTokenValue, &Access.Status)) {
    FinishProvidedCall(R, Access.Status, true);
    Keep(Access);
    return Access.Status;
  }
  if (Buffer == nullptr || Size == 0 || Size > TokenValueCapacity) {
    Access.Status = EFI_INVALID_PARAMETER;
  } else if (!Access.KnownNamespace || Token > 0xFFFFFFFF || K == nullptr) {
    Access.Status = EFI_NOT_FOUND;
  } else {
    for (UINTN I = 0; I < Size; ++I) {
      K->Value[I] = Access.Value[I];
    }
    K->Size = Size;
  }
  FinishProvidedCall(R, Access.Status);
  Keep(Access);
  return Access.Status;
}

EFI_STATUS EFIAPI UnexpectedPlatformMember() {
  ++T.UnexpectedCalls;
  CallRecord *R = BeginProvidedCall(Service::UnexpectedMember, __builtin_return_address(0), 0);
  FinishProvidedCall(R, EFI_UNSUPPORTED);
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI InvokeService(ServiceRequest *Record, BOOLEAN Flag) {
  const auto *Request = reinterpret_cast<const UINT8 *>(Record);
  CallRecord *R = BeginProvidedCall(Service::InvokeService, __builtin_return_address(0), 2, U(Request), Flag);
  ServiceCall C{Request != nullptr, {}, Flag, EFI_SUCCESS};
  if (Request != nullptr) {
    for (UINTN I = 0; I < ServiceRequestSize; ++I) {
      C.Request[I] = Request[I];
    }
    if (R != nullptr) {
      R->DataLength = ServiceRequestSize;
      for (UINTN I = 0; I < ServiceRequestSize; ++I) {
        R->Data[I] = Request[I];
      }
    }
  }
  if (!InjectedProvidedCall(R, Service::InvokeService, &C.Status)) {
    C.Status = Request == nullptr ? EFI_INVALID_PARAMETER : T.Plan->InvokeStatus;
    FinishProvidedCall(R, C.Status);
  } else {
    FinishProvidedCall(R, C.Status, true);
  }
  if (T.CallCount < sizeof T.Calls / sizeof T.Calls[0]) {
    T.Calls[T.CallCount++] = C;
  }
  return C.Status;
}

}  // namespace

VOID InstallSetupSide(const SetupSidePlan &Plan) {
  T.Plan = &Plan;
  for (UINTN I = 0; I < Plan.TokenCount; ++I) {
    T.Current[I] = Plan.Tokens[I];
  }
  EFI_HANDLE Handle;
  T.TokensStatus = EFI_NOT_FOUND;
  if (Plan.TokensGiven && Plan.TokensPresent) {
    T.Tokens = {GetTokenValue, SetTokenValue};
    T.TokensStatus = InstallOnNewHandle(&Handle, &TokenAccessProtocolGuid, &T.Tokens);
  }
  T.ServicesStatus = EFI_NOT_FOUND;
  if (Plan.ServicesGiven && Plan.ServicesPresent) {
    for (auto &M : T.Services.Members) {
      M = reinterpret_cast<VOID *>(UnexpectedPlatformMember);
    }
    T.Services.InvokeService = InvokeService;
    T.ServicesStatus = InstallOnNewHandle(&Handle, &PlatformServicesProtocolGuid, &T.Services);
  }
}

VOID ReportSetupSide(JsonWriter &J) {
  const SetupSidePlan &Plan = *T.Plan;
  J.BeginObject("tokens");
  J.Bool("installed", Plan.TokensGiven);
  J.Status("status", T.TokensStatus);
  J.EndObject();
  J.BeginObject("platform_services");
  J.Bool("installed", Plan.ServicesGiven);
  J.Status("status", T.ServicesStatus);
  J.Number("unexpected_member_calls", T.UnexpectedCalls);
  J.EndObject();
}

VOID ObserveSetupSide(report::ObservedTokens &Tokens, report::ObservedServices &Services) {
  const SetupSidePlan &Plan = *T.Plan;
  static report::ObservedTokenAccess Accesses[sizeof T.Accesses / sizeof T.Accesses[0]];
  static report::ObservedTokenValue Values[TokenCapacity];
  static report::ObservedServiceCall Calls[sizeof T.Calls / sizeof T.Calls[0]];
  if (Plan.TokensGiven) {
    for (UINTN I = 0; I < T.AccessCount; ++I) {
      const TokenAccess &X = T.Accesses[I];
      Accesses[I] = {X.Write, X.Token, X.KnownNamespace, X.Size, X.Value, X.ValueSize, X.Status};
    }
    // In token order, as a store keyed by token lists them.
    for (UINTN I = 0; I < Plan.TokenCount; ++I) {
      UINTN At = I;
      for (; At > 0 && Values[At - 1].Token > T.Current[I].Token; --At) {
        Values[At] = Values[At - 1];
      }
      Values[At] = {T.Current[I].Token, T.Current[I].Value, T.Current[I].Size};
    }
    Tokens = {true, Accesses, T.AccessCount, Values, Plan.TokenCount};
  }
  if (Plan.ServicesGiven) {
    for (UINTN I = 0; I < T.CallCount; ++I) {
      Calls[I] = {T.Calls[I].HasRequest ? T.Calls[I].Request : nullptr, ServiceRequestSize, T.Calls[I].Flag != 0,
                  T.Calls[I].Status};
    }
    Services = {true, Calls, T.CallCount};
  }
}

// ---- The device side ---------------------------------------------------------------------------

namespace {

// The PCI I/O instances are the firmware's own; the harness wraps their Pci.Read and GetLocation.

// The slot table's interface record and its records, written as bytes.
constexpr UINTN SlotInterfaceSize = sizeof(PlatformSlotProtocol);
constexpr UINTN SlotTableOffset = offsetof(PlatformSlotProtocol, SlotTable);
constexpr UINTN SlotRecordSize = sizeof(SlotRecord);

struct PciFunction {
  EFI_HANDLE Handle;
  EFI_PCI_IO_PROTOCOL *PciIo;
  Location At;
};

struct ReadyState {
  bool Attempted;
  EFI_HANDLE Handle;
  bool Found;
  UINTN Installations;
  EFI_STATUS LastStatus;
};

struct RecordState {
  bool Attempted;
  EFI_HANDLE Handle;
  bool Found;
  DeviceRecord *Record;
  UINTN Installations;
  EFI_STATUS LastStatus;
  UINT8 UnchangedCopy[sizeof(DeviceRecord)];
};

struct MemberState {
  EFI_EVENT Event;
  EFI_TPL Tpl;
  UINTN Runs;
  const char *RanDuring[8];
};

struct QueryRecord {
  UINT64 Mode, Type;
  EFI_STATUS Status;
};

struct DevicesState {
  const DevicesPlan *Plan;
  bool Installed;
  PciFunction Functions[64];
  UINTN FunctionCount;
  EFI_PCI_IO_PROTOCOL_CONFIG OriginalPciRead;
  EFI_PCI_IO_PROTOCOL_GET_LOCATION OriginalGetLocation;
  UINTN PatchedInstances;
  UINT8 *SlotInterface;
  UINT8 *SlotRecords;
  EFI_STATUS SlotStatus;
  ReadyState Ready[ReadyCapacity];
  UINT8 ReadyInterface;
  RecordState Records[RecordCapacity];
  RENDEZVOUS_PEER_PROTOCOL Peer;
  EFI_STATUS PeerInstallStatus;
  LEGACY_PLATFORM_LINK Link;
  EFI_HANDLE QueryBuffer[1];
  QueryRecord Queries[8];
  UINTN QueryCount;
  MemberState Members[MemberCapacity];
  UINTN Unexpected;
};

DevicesState D;

PciFunction *FunctionAt(const Location &At) {
  for (UINTN I = 0; I < D.FunctionCount; ++I) {
    const Location &L = D.Functions[I].At;
    if (L.Bus == At.Bus && L.Device == At.Device && L.Function == At.Function) {
      return &D.Functions[I];
    }
  }
  return nullptr;
}

PciFunction *FunctionOf(UINT64 Handle) {
  for (UINTN I = 0; I < D.FunctionCount; ++I) {
    if (U(D.Functions[I].Handle) == Handle) {
      return &D.Functions[I];
    }
  }
  return nullptr;
}

EFI_STATUS EFIAPI WrapPciRead(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT32 Offset, UINTN Count,
                              VOID *Buffer) {
  CallRecord *R = BeginProvidedCall(Service::PciRead, __builtin_return_address(0), 5, U(This), Width, Offset, Count,
                                    U(Buffer));
  EFI_STATUS Status = D.OriginalPciRead(This, Width, Offset, Count, Buffer);
  if (R != nullptr && Buffer != nullptr && !EFI_ERROR(Status) && Width == EfiPciIoWidthUint8 && Count == 1) {
    R->Out = *static_cast<UINT8 *>(Buffer);
  }
  FinishProvidedCall(R, Status);
  return Status;
}

EFI_STATUS EFIAPI WrapGetLocation(EFI_PCI_IO_PROTOCOL *This, UINTN *Segment, UINTN *Bus, UINTN *Device,
                                  UINTN *Function) {
  CallRecord *R = BeginProvidedCall(Service::GetLocation, __builtin_return_address(0), 5, U(This), U(Segment), U(Bus),
                                    U(Device), U(Function));
  EFI_STATUS Status = D.OriginalGetLocation(This, Segment, Bus, Device, Function);
  FinishProvidedCall(R, Status);
  return Status;
}

// Finds every PCI function's handle and location, and wraps the two members in each instance.
VOID MapPciFunctions() {
  static EFI_HANDLE Handles[64];
  UINTN Size = sizeof Handles;
  if (EFI_ERROR(Boot->LocateHandle(ByProtocol, &EfiPciIoProtocolGuid, nullptr, &Size, Handles))) {
    return;
  }
  UINT64 Cr0 = DisableWriteProtect();
  for (UINTN I = 0; I < Size / sizeof(EFI_HANDLE) && D.FunctionCount < 64; ++I) {
    EFI_PCI_IO_PROTOCOL *PciIo = nullptr;
    if (EFI_ERROR(Boot->HandleProtocol(Handles[I], &EfiPciIoProtocolGuid, reinterpret_cast<VOID **>(&PciIo)))) {
      continue;
    }
    if (PciIo->GetLocation != WrapGetLocation) {
      D.OriginalGetLocation = PciIo->GetLocation;
      D.OriginalPciRead = PciIo->Pci.Read;
      PciIo->GetLocation = WrapGetLocation;
      PciIo->Pci.Read = WrapPciRead;
      ++D.PatchedInstances;
    }
    UINTN Seg = 0, Bus = 0, Dev = 0, Fn = 0;
    if (!EFI_ERROR(D.OriginalGetLocation(PciIo, &Seg, &Bus, &Dev, &Fn))) {
      D.Functions[D.FunctionCount++] = {Handles[I], PciIo,
                                        {static_cast<UINT8>(Bus), static_cast<UINT8>(Dev), static_cast<UINT8>(Fn)}};
    }
  }
  RestoreCr0(Cr0);
}

EFI_STATUS EFIAPI DevicesUnusedMember(VOID *This) {
  ++D.Unexpected;
  CallRecord *R = BeginProvidedCall(Service::UnexpectedMember, __builtin_return_address(0), 1, U(This));
  FinishProvidedCall(R, EFI_UNSUPPORTED);
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI PeerQuery(RENDEZVOUS_PEER_PROTOCOL *This, UINT64 *Out) {
  CallRecord *R = BeginProvidedCall(Service::PeerQuery, __builtin_return_address(0), 2, U(This), U(Out));
  EFI_STATUS Status;
  if (!InjectedProvidedCall(R, Service::PeerQuery, &Status)) {
    Status = D.Plan->PeerStatus;
    FinishProvidedCall(R, Status);
  } else {
    FinishProvidedCall(R, Status, true);
  }
  return Status;
}

EFI_STATUS EFIAPI PlatformHandleQuery(LEGACY_PLATFORM_LINK *This, UINT32 Mode, UINT16 Type, EFI_HANDLE **HandleBuffer,
                                      UINTN *Count, VOID **Extra) {
  CallRecord *R = BeginProvidedCall(Service::PlatformHandleQuery, __builtin_return_address(0), 6, U(This), Mode, Type,
                                    U(HandleBuffer), U(Count), U(Extra));
  EFI_STATUS Status = EFI_SUCCESS;
  PciFunction *Named = FunctionAt(D.Plan->QueryHandle);
  if (InjectedProvidedCall(R, Service::PlatformHandleQuery, &Status)) {
    FinishProvidedCall(R, Status, true);
  } else {
    if (HandleBuffer == nullptr || Count == nullptr) {
      Status = EFI_INVALID_PARAMETER;
    } else if (D.Plan->Query == QueryMode::Fails) {
      Status = D.Plan->QueryFailStatus;
    } else if (D.Plan->Query == QueryMode::None) {
      *Count = 0;
    } else if (Named == nullptr) {
      Status = EFI_NOT_FOUND;
    } else if (D.Plan->Query == QueryMode::Names) {
      **HandleBuffer = Named->Handle;  // into the slot the caller's pointer designates
      *Count = 1;
    } else {
      D.QueryBuffer[0] = Named->Handle;  // the pointer itself is replaced; the slot stays as it was
      *HandleBuffer = D.QueryBuffer;
      *Count = 1;
    }
    FinishProvidedCall(R, Status);
  }
  if (R != nullptr && D.QueryCount < 8) {
    D.Queries[D.QueryCount++] = {Mode, Type, Status};
  }
  return Status;
}

const char *CurrentStep;

VOID EFIAPI MemberNotify(EFI_EVENT Event, VOID *Context) {
  auto *M = static_cast<MemberState *>(Context);
  if (M->Runs < 8) {
    M->RanDuring[M->Runs] = CurrentStep;
  }
  ++M->Runs;
}

VOID InstallOrReinstall(EFI_HANDLE *Handle, bool *Installed, const EFI_GUID *Guid, VOID *Interface, UINTN *Count,
                        EFI_STATUS *Status) {
  if (!*Installed) {
    *Status = Boot->InstallMultipleProtocolInterfaces(Handle, Guid, Interface, nullptr);
    *Installed = !EFI_ERROR(*Status);
  } else {
    *Status = Boot->ReinstallProtocolInterface(*Handle, Guid, Interface, Interface);
  }
  if (!EFI_ERROR(*Status)) {
    ++*Count;
  }
}

bool ReadyInstalled[ReadyCapacity];
bool RecordInstalled[RecordCapacity];

VOID InstallReadiness() {
  for (UINTN I = 0; I < D.Plan->ReadyCount; ++I) {
    ReadyState &R = D.Ready[I];
    R.Attempted = true;
    if (!ReadyInstalled[I]) {
      PciFunction *F = D.Plan->Ready[I].OnPci ? FunctionAt(D.Plan->Ready[I].At) : nullptr;
      R.Found = F != nullptr;
      R.Handle = F != nullptr ? F->Handle : nullptr;
      if (D.Plan->Ready[I].OnPci && F == nullptr) {
        R.LastStatus = EFI_NOT_FOUND;  // the machine has no such function
        continue;
      }
    }
    InstallOrReinstall(&R.Handle, &ReadyInstalled[I], &ControllerReadyProtocolGuid, &D.ReadyInterface, &R.Installations,
                       &R.LastStatus);
  }
}

VOID InstallRecords() {
  for (UINTN I = 0; I < D.Plan->RecordCount; ++I) {
    const RecordPlan &Plan = D.Plan->Records[I];
    RecordState &R = D.Records[I];
    R.Attempted = true;
    if (!RecordInstalled[I] && R.Record == nullptr) {
      PciFunction *F = FunctionAt(Plan.At);
      R.Found = F != nullptr;
      if (F == nullptr ||
          EFI_ERROR(Boot->AllocatePool(EfiBootServicesData, sizeof(DeviceRecord), reinterpret_cast<VOID **>(&R.Record)))) {
        R.LastStatus = EFI_NOT_FOUND;
        continue;
      }
      R.Handle = F->Handle;
      *R.Record = DeviceRecord{};
      R.Record->PciIo = Plan.PciIo ? F->PciIo : nullptr;
      R.Record->DeviceFlag = Plan.Flag;
      for (UINTN B = 0; B < sizeof(DeviceRecord); ++B) {
        R.UnchangedCopy[B] = reinterpret_cast<const UINT8 *>(R.Record)[B];
      }
    }
    if (R.Record == nullptr) {
      continue;
    }
    InstallOrReinstall(&R.Handle, &RecordInstalled[I], &DeviceRecordProtocolGuid, Plan.NullInterface ? nullptr : R.Record,
                       &R.Installations, &R.LastStatus);
  }
}

VOID EFIAPI InstallFromNotification(EFI_EVENT Event, VOID *Context) {
  reinterpret_cast<VOID (*)()>(Context)();
}

// Makes the installations inside a TPL_CALLBACK notification of the platform, so that those the
// driver watches are all delivered after it returns.
VOID RunFromNotification(VOID (*Install)()) {
  EFI_EVENT Event = nullptr;
  if (EFI_ERROR(Boot->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, InstallFromNotification,
                                  reinterpret_cast<VOID *>(Install), &Event))) {
    return;
  }
  // Not closed: at a step's raised TPL the notification runs only when the step lowers it again,
  // and closing the event would drop it.
  (void)Boot->SignalEvent(Event);
}

VOID FormatLocation(JsonWriter &J, const char *Key, const Location &L) {
  static char Text[16];
  static const char Hex[] = "0123456789ABCDEF";
  UINTN N = 0;
  if (L.Bus >= 100) Text[N++] = static_cast<char>('0' + L.Bus / 100);
  if (L.Bus >= 10) Text[N++] = static_cast<char>('0' + L.Bus / 10 % 10);
  Text[N++] = static_cast<char>('0' + L.Bus % 10);
  Text[N++] = ':';
  Text[N++] = Hex[L.Device >> 4];
  Text[N++] = Hex[L.Device & 0xF];
  Text[N++] = '.';
  Text[N++] = static_cast<char>('0' + L.Function);
  Text[N] = '\0';
  J.String(Key, Text);
}

}  // namespace

VOID InstallDevicesSide(const DevicesPlan &Plan) {
  D.Plan = &Plan;
  D.Installed = true;
  MapPciFunctions();
  EFI_HANDLE Handle;
  D.SlotStatus = EFI_NOT_FOUND;
  if (Plan.SlotsGiven && Plan.SlotsPresent) {
    UINTN Records = Plan.SlotCount + 1;
    if (!EFI_ERROR(Boot->AllocatePool(EfiBootServicesData, SlotInterfaceSize,
                                      reinterpret_cast<VOID **>(&D.SlotInterface))) &&
        !EFI_ERROR(Boot->AllocatePool(EfiBootServicesData, Records * SlotRecordSize,
                                      reinterpret_cast<VOID **>(&D.SlotRecords)))) {
      for (UINTN I = 0; I < SlotInterfaceSize; ++I) {
        D.SlotInterface[I] = 0;
      }
      for (UINTN I = 0; I < Records * SlotRecordSize; ++I) {
        D.SlotRecords[I] = 0;
      }
      for (UINTN I = 0; I < Plan.SlotCount; ++I) {
        UINT8 *R = D.SlotRecords + I * SlotRecordSize;
        PutLe(R, 8, Plan.Slots[I].EntryTag);
        R[offsetof(SlotRecord, BridgeBus)] = Plan.Slots[I].Bus;
        R[offsetof(SlotRecord, BridgeDevice)] = Plan.Slots[I].Device;
        R[offsetof(SlotRecord, BridgeFunction)] = Plan.Slots[I].Function;
        R[offsetof(SlotRecord, SlotNumber)] = Plan.Slots[I].SlotNumber;
      }
      PutLe(D.SlotInterface + SlotTableOffset, 8, Plan.NullTable ? 0 : U(D.SlotRecords));
      D.SlotStatus = InstallOnNewHandle(&Handle, &PlatformSlotProtocolGuid, Plan.NullInterface ? nullptr : D.SlotInterface);
    }
  }
  D.PeerInstallStatus = EFI_NOT_FOUND;
  if (Plan.PeerGiven && Plan.PeerPresent) {
    D.Peer = {UnusedMember(DevicesUnusedMember), UnusedMember(DevicesUnusedMember), PeerQuery};
    D.PeerInstallStatus = InstallOnNewHandle(&Handle, &RendezvousPeerProtocolGuid, &D.Peer);
  }
  if (Plan.LinkGiven && Plan.LinkSet) {
    D.Link = {UnusedMember(DevicesUnusedMember), PlatformHandleQuery};
    L.Bios.LegacyPlatformLink = &D.Link;
  }
  for (UINTN I = 0; I < Plan.MemberCount; ++I) {
    D.Members[I].Tpl = Plan.Members[I];
    (void)Boot->CreateEventEx(EVT_NOTIFY_SIGNAL, Plan.Members[I], MemberNotify, &D.Members[I], &StorageReadyGroupGuid,
                              &D.Members[I].Event);
  }
}

bool RunDevicesStep(const char *Name) {
  CurrentStep = Name;
  bool Ready = Name[0] == 'c';  // "controllers-ready"
  bool Records = Name[0] == 'd';  // "device-records"
  if (!Ready && !Records) {
    return false;
  }
  if (Ready) {
    if (D.Plan->ReadyFromNotification) {
      RunFromNotification(InstallReadiness);
    } else {
      InstallReadiness();
    }
  } else if (D.Plan->RecordsFromNotification) {
    RunFromNotification(InstallRecords);
  } else {
    InstallRecords();
  }
  return true;
}

VOID SetDevicesStep(const char *Name) { CurrentStep = Name; }

report::ObservedLocation Observed(const Location &L) { return {true, L.Bus, L.Device, L.Function}; }

// The slot table's records and what answers behind each bridge now. Which mailbox report was for
// which record is the simulator's to tell: the harness does not see the mailbox.
VOID ObserveSlots(const DevicesPlan &Plan, report::ObservedDevices &O) {
  static report::ObservedSlot Slots[SlotCapacity];
  if (!Plan.SlotsGiven || !Plan.SlotsPresent) {
    return;
  }
  for (UINTN I = 0; I < Plan.SlotCount; ++I) {
    const SlotPlan &P = Plan.Slots[I];
    report::ObservedSlot &X = Slots[I];
    X = {};
    X.EntryTag = P.EntryTag;
    X.SlotNumber = P.SlotNumber;
    X.BridgeBus = P.Bus;
    X.BridgeDevice = P.Device;
    X.BridgeFunction = P.Function;
    // A device or function past its field's width names no function (the address would alias one).
    X.BridgePresent = P.Device <= 0x1F && P.Function <= 7 && (ConfigRead32(P.Bus, P.Device, P.Function, 0) & 0xFFFF) != 0xFFFF;
    if (X.BridgePresent) {
      X.SecondaryBus = ConfigRead8(P.Bus, P.Device, P.Function, 0x19);
      UINT32 Id = ConfigRead32(X.SecondaryBus, 0, 0, 0);
      X.DevicePresent = (Id & 0xFFFF) != 0xFFFF;
      if (X.DevicePresent) {
        X.DeviceVendorId = static_cast<UINT16>(Id & 0xFFFF);
        X.DeviceClassCode = ConfigRead32(X.SecondaryBus, 0, 0, 8) >> 8;
      }
    }
  }
  O.SlotsSeen = true;
  O.Slots = Slots;
  O.SlotCount = Plan.SlotCount;
}

VOID ObserveDevicesSide(report::ObservedDevices &O) {
  if (!D.Installed) {
    return;
  }
  const DevicesPlan &Plan = *D.Plan;
  static report::ObservedConnect Connects[16];
  static report::ObservedGroupMember Members[MemberCapacity];
  static report::ObservedHandleQuery Queries[sizeof D.Queries / sizeof D.Queries[0]];
  static report::ObservedDeviceRecord Records[RecordCapacity];
  O.Present = true;
  // The mailbox ports' bytes are in QEMU's isa-debugcon logs, which the runner reads.
  for (UINTN I = 0; I < Recorder.CallCount && O.ConnectCount < sizeof Connects / sizeof Connects[0]; ++I) {
    const CallRecord &C = Recorder.Calls[I];
    if (C.Which == Service::ConnectController) {
      PciFunction *F = FunctionOf(C.Args[0]);
      Connects[O.ConnectCount++] = {F != nullptr ? Observed(F->At) : report::ObservedLocation{}, C.Args[3] != 0,
                                    C.Status};
    }
  }
  for (UINTN I = 0; I < Plan.MemberCount; ++I) {
    Members[I] = {D.Members[I].Tpl, D.Members[I].RanDuring, D.Members[I].Runs < 8 ? D.Members[I].Runs : 8};
  }
  for (UINTN I = 0; I < D.QueryCount; ++I) {
    Queries[I] = {D.Queries[I].Mode, D.Queries[I].Type, D.Queries[I].Status};
  }
  for (UINTN I = 0; I < Plan.RecordCount; ++I) {
    const RecordState &R = D.Records[I];
    bool Others = true;
    for (UINTN B = 0; R.Record != nullptr && B < sizeof(DeviceRecord); ++B) {
      Others = Others && (B == offsetof(DeviceRecord, DeviceFlag) ||
                          reinterpret_cast<const UINT8 *>(R.Record)[B] == R.UnchangedCopy[B]);
    }
    Records[I] = {Observed(Plan.Records[I].At), Plan.Records[I].Flag,
                  R.Record != nullptr ? R.Record->DeviceFlag : Plan.Records[I].Flag, R.Installations, Others};
  }
  O.Connects = Connects;
  O.Members = Members;
  O.MemberCount = Plan.MemberCount;
  O.Queries = Queries;
  O.QueryCount = D.QueryCount;
  O.Records = Records;
  O.RecordCount = Plan.RecordCount;
  ObserveSlots(Plan, O);
}

VOID ReportDevicesSide(JsonWriter &J) {
  J.BeginObject("devices");
  J.Bool("installed", D.Installed);
  if (D.Installed) {
    const DevicesPlan &Plan = *D.Plan;
    J.Number("pci_io_instances_wrapped", D.PatchedInstances);
    J.BeginArray("pci_functions");
    for (UINTN I = 0; I < D.FunctionCount; ++I) {
      J.BeginObject();
      FormatLocation(J, "location", D.Functions[I].At);
      J.Hex("handle", U(D.Functions[I].Handle));
      J.Hex("class_code", ConfigRead32(D.Functions[I].At.Bus, D.Functions[I].At.Device, D.Functions[I].At.Function, 8) >> 8);
      J.EndObject();
    }
    J.EndArray();
    J.Status("slot_status", D.SlotStatus);
    J.Status("peer_status", D.PeerInstallStatus);
    J.Number("unexpected_member_calls", D.Unexpected);
    J.BeginArray("readiness");
    for (UINTN I = 0; I < Plan.ReadyCount; ++I) {
      J.BeginObject();
      if (Plan.Ready[I].OnPci) {
        FormatLocation(J, "target", Plan.Ready[I].At);
      } else {
        J.String("target", "no-pci-io");
      }
      J.Bool("attempted", D.Ready[I].Attempted);
      J.Bool("found", D.Ready[I].Found || !Plan.Ready[I].OnPci);
      J.Number("installations", D.Ready[I].Installations);
      J.Status("status", D.Ready[I].LastStatus);
      J.EndObject();
    }
    J.EndArray();
    J.BeginArray("device_records");
    for (UINTN I = 0; I < Plan.RecordCount; ++I) {
      const RecordState &R = D.Records[I];
      J.BeginObject();
      FormatLocation(J, "location", Plan.Records[I].At);
      J.Bool("attempted", R.Attempted);
      J.Bool("found", R.Found);
      J.Number("installations", R.Installations);
      J.Status("status", R.LastStatus);
      J.EndObject();
    }
    J.EndArray();
  }
  J.EndObject();
}

}  // namespace harness
