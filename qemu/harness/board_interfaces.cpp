// The platform interfaces the harness provides to the driver; see board_interfaces.h.
#include "qemu/harness/board_interfaces.h"

#include "qemu/harness/port_io.h"
#include "qemu/harness/service_recorder.h"

namespace harness {
namespace {

UINT64 U(const VOID *P) { return reinterpret_cast<UINT64>(P); }

EFI_BOOT_SERVICES *Boot;

// ---- PCI configuration mechanism #1 and Q35's PAM0 -------------------------------------------

// PCI Local Bus 3.0, 3.2.2.3.2: the address dword at 0xCF8, data at 0xCFC + (offset & 3).
constexpr UINT16 ConfigAddressPort = 0xCF8;
constexpr UINT16 ConfigDataPort = 0xCFC;

UINT32 ConfigAddress(UINT8 Bus, UINT8 Device, UINT8 Function, UINT8 Offset) {
  return 0x80000000u | UINT32{Bus} << 16 | UINT32{Device} << 11 | UINT32{Function} << 8 | (Offset & 0xFCu);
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

// ---- Declarations from the driver's call sites -------------------------------------------------

// LegacyServicesProtocol: seven members; the driver calls the 4th (with the interface pointer),
// and the 6th and 7th (without one). The others are never called.
struct LegacyServices;
using UnusedMember = EFI_STATUS(EFIAPI *)(VOID *This);
struct LegacyServices {
  UnusedMember Member1;
  UnusedMember Member2;
  UnusedMember Member3;
  EFI_STATUS(EFIAPI *RemoveBbsEntry)(LegacyServices *This, UINT8 EntryIndex);
  UnusedMember Member5;
  EFI_STATUS(EFIAPI *OpenLegacyRegion)(UINT32 RegionStart, UINT32 RegionLength, UINT32 *Out1, UINT32 *Out2);
  EFI_STATUS(EFIAPI *CloseLegacyRegion)(UINT32 RegionStart, UINT32 RegionLength);
};
static_assert(offsetof(LegacyServices, RemoveBbsEntry) == 3 * 8);
static_assert(offsetof(LegacyServices, OpenLegacyRegion) == 5 * 8);
static_assert(offsetof(LegacyServices, CloseLegacyRegion) == 6 * 8);

constexpr EFI_GUID LegacyServicesGuid = {0x8E008510, 0x9BB1, 0x457D, {0x9F, 0x70, 0x89, 0x7A, 0xBA, 0x86, 0x5D, 0xB9}};

// The legacy BIOS interface: twelve standard members (Framework CSM 0.97, 4.1), of which the
// driver calls only the 7th, GetBbsInfo; then the platform's own fields, the pointer at 0x68
// (the legacy platform link) among them.
struct LegacyBios;
struct LegacyBios {
  UnusedMember Int86;
  UnusedMember FarCall86;
  UnusedMember CheckPciRom;
  UnusedMember InstallPciRom;
  UnusedMember LegacyBoot;
  UnusedMember UpdateKeyboardLedStatus;
  EFI_STATUS(EFIAPI *GetBbsInfo)(LegacyBios *This, UINT16 *HddCount, VOID **HddInfo, UINT16 *BbsCount, UINT8 **BbsTable);
  UnusedMember ShadowAllLegacyOproms;
  UnusedMember PrepareToBootEfi;
  UnusedMember GetLegacyRegion;
  UnusedMember CopyLegacyRegion;
  UnusedMember BootUnconventionalDevice;
  VOID *PlatformReserved;  // 0x60
  VOID *LegacyPlatformLink;  // 0x68
};
static_assert(offsetof(LegacyBios, GetBbsInfo) == 0x30);
static_assert(offsetof(LegacyBios, LegacyPlatformLink) == 0x68);

constexpr EFI_GUID LegacyBiosGuid = {0xDB9A1E3D, 0x45CB, 0x4ABB, {0x85, 0x3B, 0xE5, 0x38, 0x7F, 0xDB, 0x2E, 0x2D}};

// BBS_TABLE (Framework CSM 0.97, 4.2.3), the fields the harness writes; 69-byte packed entries
// (the report gives whole entries, which the comparison decodes).
constexpr UINTN BbsBootPriority = 0x00;
constexpr UINTN BbsHandle = 0x3D;  // IBV1 (low half) and IBV2 (high half)
constexpr UINT16 BbsIgnoreEntry = 0xFFFC;
static_assert(BbsEntrySize == 69);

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
  const LegacySpec *Spec;
  bool Installed;
  UINT8 Pam0AtStart;
  bool ImageGiven;
  bool ImageLoaded;  // the F segment read back as the image after the copy
  UINT8 *Image;      // the harness's copy, to diff against
  LegacyServices Services;
  LegacyBios Bios;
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

EFI_STATUS EFIAPI RemoveBbsEntry(LegacyServices *This, UINT8 EntryIndex) {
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
    if (!L.Spec->Compact) {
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

EFI_STATUS EFIAPI GetBbsInfo(LegacyBios *This, UINT16 *HddCount, VOID **HddInfo, UINT16 *BbsCount, UINT8 **BbsTable) {
  CallRecord *R = BeginProvidedCall(Service::GetBbsInfo, __builtin_return_address(0), 5, U(This), U(HddCount),
                                    U(HddInfo), U(BbsCount), U(BbsTable));
  EFI_STATUS Status;
  if (InjectedProvidedCall(R, Service::GetBbsInfo, &Status)) {
    FinishProvidedCall(R, Status, true);
    return Status;
  }
  if (This != &L.Bios || HddCount == nullptr || HddInfo == nullptr || BbsCount == nullptr || BbsTable == nullptr) {
    FinishProvidedCall(R, EFI_INVALID_PARAMETER);
    return EFI_INVALID_PARAMETER;
  }
  *HddCount = 0;
  *HddInfo = nullptr;
  *BbsCount = L.Count;
  *BbsTable = L.Table;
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

VOID InstallLegacySide(EFI_BOOT_SERVICES *BootServices, const LegacySpec &Spec, const UINT8 *Image, UINTN ImageSize) {
  Boot = BootServices;
  L.Spec = &Spec;
  if (!Spec.Present) {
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
  for (UINTN I = 0; I < Spec.PathCount; ++I) {
    UINT8 *Copy = nullptr;
    L.PathStatus[I] = Boot->AllocatePool(EfiBootServicesData, Spec.Paths[I].Size, reinterpret_cast<VOID **>(&Copy));
    if (!EFI_ERROR(L.PathStatus[I])) {
      for (UINTN B = 0; B < Spec.Paths[I].Size; ++B) {
        Copy[B] = Spec.Paths[I].Bytes[B];
      }
      L.PathStatus[I] = InstallOnNewHandle(&L.PathHandles[I], &EfiDevicePathProtocolGuid, Copy);
    }
  }
  // The BBS table, with the handles of the paths its entries name.
  UINTN Bytes = (Spec.BbsCount > 0 ? Spec.BbsCount : 1) * BbsEntrySize;
  if (!EFI_ERROR(Boot->AllocatePool(EfiBootServicesData, Bytes, reinterpret_cast<VOID **>(&L.Table)))) {
    for (UINTN I = 0; I < Spec.BbsCount; ++I) {
      UINT8 *Entry = L.Table + I * BbsEntrySize;
      for (UINTN B = 0; B < BbsEntrySize; ++B) {
        Entry[B] = Spec.Bbs[I].Entry[B];
      }
      if (Spec.Bbs[I].Path >= 0) {
        PutLe(Entry + BbsHandle, 8, U(L.PathHandles[Spec.Bbs[I].Path]));
      }
    }
    L.Count = static_cast<UINT16>(Spec.BbsCount);
  }
  L.Services = {reinterpret_cast<UnusedMember>(LegacyUnusedMember), reinterpret_cast<UnusedMember>(LegacyUnusedMember),
                reinterpret_cast<UnusedMember>(LegacyUnusedMember), RemoveBbsEntry,
                reinterpret_cast<UnusedMember>(LegacyUnusedMember), OpenLegacyRegion, CloseLegacyRegion};
  UnusedMember X = LegacyUnusedMember;
  L.Bios = {X, X, X, X, X, X, GetBbsInfo, X, X, X, X, X, nullptr, nullptr};
  EFI_HANDLE Handle;
  L.ServicesStatus = Spec.Services ? InstallOnNewHandle(&Handle, &LegacyServicesGuid, &L.Services) : EFI_NOT_FOUND;
  L.BiosStatus = Spec.Bios ? InstallOnNewHandle(&Handle, &LegacyBiosGuid, &L.Bios) : EFI_NOT_FOUND;
}

VOID ReportLegacySide(JsonWriter &J) {
  J.BeginObject("legacy");
  J.Bool("installed", L.Installed);
  if (L.Installed) {
    const LegacySpec &Spec = *L.Spec;
    UINT8 Pam0 = ConfigRead8(0, 0, 0, Pam0Offset);
    J.Hex("pam0_at_start", L.Pam0AtStart);
    J.Hex("pam0_at_end", Pam0);
    J.Bool("window_open_at_end", (Pam0 & Pam0SegmentMask) == Pam0ReadWrite);
    J.Bool("image_given", L.ImageGiven);
    J.Bool("image_loaded", L.ImageLoaded);
    J.Hex("services_status", L.ServicesStatus);
    J.Hex("bios_status", L.BiosStatus);
    J.Number("unexpected_member_calls", L.UnexpectedCalls);
    J.BeginArray("device_paths");
    for (UINTN I = 0; I < Spec.PathCount; ++I) {
      J.BeginObject();
      J.String("name", Spec.Paths[I].Name);
      J.Hex("status", L.PathStatus[I]);
      J.Hex("handle", U(L.PathHandles[I]));
      J.EndObject();
    }
    J.EndArray();
    // The F segment now against the image: runs of changed bytes by physical address.
    J.BeginArray("fsegment_changes");
    if (L.ImageGiven) {
      const auto *F = reinterpret_cast<const volatile UINT8 *>(FSegmentBase);
      static UINT8 Now[FSegmentSize];
      for (UINTN I = 0; I < FSegmentSize; ++I) {
        Now[I] = F[I];
      }
      for (UINTN I = 0; I < FSegmentSize;) {
        if (Now[I] == L.Image[I]) {
          ++I;
          continue;
        }
        UINTN End = I;
        while (End < FSegmentSize && Now[End] != L.Image[End]) {
          ++End;
        }
        J.BeginObject();
        J.Hex("address", FSegmentBase + I);
        J.Bytes("before", L.Image + I, End - I);
        J.Bytes("after", Now + I, End - I);
        J.EndObject();
        I = End;
      }
    }
    J.EndArray();
    J.BeginArray("removals");
    for (UINTN I = 0; I < L.RemovalCount; ++I) {
      const RemovalRecord &R = L.Removals[I];
      J.BeginObject();
      J.Number("index", R.Index);
      J.Hex("status", R.Status);
      if (R.Injected) {
        J.Bool("injected", true);
      }
      if (R.HasEntry) {
        J.Bytes("entry", R.Entry, BbsEntrySize);
      }
      J.EndObject();
    }
    J.EndArray();
    J.BeginArray("bbs_table");
    for (UINTN I = 0; L.Table != nullptr && I < L.Count; ++I) {
      const UINT8 *E = L.Table + I * BbsEntrySize;
      J.BeginObject();
      J.Bytes("entry", E, BbsEntrySize);
      UINT64 Handle = Le(E + BbsHandle, 8);
      for (UINTN P = 0; P < Spec.PathCount; ++P) {
        if (Handle != 0 && Handle == U(L.PathHandles[P])) {
          J.String("device_path", Spec.Paths[P].Name);
        }
      }
      J.EndObject();
    }
    J.EndArray();
  }
  J.EndObject();
}

}  // namespace harness
