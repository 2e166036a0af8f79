// The platform interfaces the harness provides to the driver; see board_interfaces.h.
#include "qemu/harness/board_interfaces.h"

#include "driver/platform/acpi_tables.h"
#include "models/board_models.h"
#include "qemu/harness/model_env.h"
#include "models/member_call.h"
#include "qemu/harness/pci_config.h"
#include "qemu/harness/port_io.h"
#include "qemu/harness/service_recorder.h"

namespace harness {
namespace {

UINT64 U(const VOID *P) { return reinterpret_cast<UINT64>(P); }

EFI_BOOT_SERVICES *Boot;
const SetupSidePlan *SetupSide;

// ---- The legacy side ----------------------------------------------------------------------------

using UnusedMember = EFI_STATUS(EFIAPI *)(VOID *This);

VOID PutLe(UINT8 *At, UINTN Bytes, UINT64 V) {
  for (UINTN I = 0; I < Bytes; ++I) {
    At[I] = static_cast<UINT8>(V >> (8 * I));
  }
}

struct LegacyState {
  const LegacyPlan *Plan;
  bool Installed;
  UINT8 Pam0AtStart;
  models::DevicePathPlan Paths[DevicePathCapacity];
  models::BbsEntryPlan Bbs[BbsCapacity];
};

LegacyState L;

}  // namespace

namespace {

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
  for (UINTN I = 0; I < Plan.PathCount; ++I) {
    L.Paths[I] = {Plan.Paths[I].Name, Plan.Paths[I].Bytes, Plan.Paths[I].Size};
  }
  for (UINTN I = 0; I < Plan.BbsCount; ++I) {
    models::CopyBytes(&L.Bbs[I].Entry, Plan.Bbs[I].Entry, BbsEntrySize);
    L.Bbs[I].Path = Plan.Bbs[I].Path;
  }
  (void)ModelsOfTheBoard().Bios.Install({Plan.Bios, Plan.PathCount, L.Paths, Plan.BbsCount, L.Bbs});
  ModelsOfTheBoard().Legacy.Install(
      {Plan.Services, Plan.Compact, Image != nullptr && ImageSize == models::FSegmentSize ? Image : nullptr});
}

VOID ReportLegacySide(JsonWriter &J) {
  const models::LegacyServices &Services = ModelsOfTheBoard().Legacy;
  const models::LegacyBios &Bios = ModelsOfTheBoard().Bios;
  J.BeginObject("legacy");
  J.Bool("installed", L.Installed);
  if (L.Installed) {
    const LegacyPlan &Plan = *L.Plan;
    UINT8 Pam0 = ConfigRead8(0, 0, 0, Pam0Offset);
    J.Hex("pam0_at_start", L.Pam0AtStart);
    J.Number("pam0_writes_by_harness", Services.ImageGiven() ? 2 : 0);  // the image copy's open and close
    J.Hex("pam0_at_end", Pam0);
    J.Bool("window_open_at_end", (Pam0 & Pam0SegmentMask) == Pam0ReadWrite);
    J.Bool("image_given", Services.ImageGiven());
    J.Bool("image_loaded", Services.ImageLoaded());
    J.Hex("services_status", Services.InstallStatus());
    J.Hex("bios_status", Bios.InstallStatus());
    J.Number("unexpected_member_calls", UncalledMemberCalls());
    J.BeginArray("device_paths");
    for (UINTN I = 0; I < Plan.PathCount; ++I) {
      J.BeginObject();
      J.String("name", Plan.Paths[I].Name);
      J.Hex("status", Bios.PathStatus(I));
      J.Hex("handle", U(Bios.PathHandle(I)));
      J.EndObject();
    }
    J.EndArray();
    // The F segment now against the image: runs of changed bytes by physical address.
    J.BeginArray("fsegment_changes");
    if (Services.ImageGiven()) {
      const UINT8 *Image = Services.InitialImage();
      const auto *F = reinterpret_cast<const volatile UINT8 *>(models::FSegmentBase);
      static UINT8 Now[models::FSegmentSize];
      for (UINTN I = 0; I < models::FSegmentSize; ++I) {
        Now[I] = F[I];
      }
      for (UINTN I = 0; I < models::FSegmentSize;) {
        if (Now[I] == Image[I]) {
          ++I;
          continue;
        }
        UINTN End = I;
        while (End < models::FSegmentSize && Now[End] != Image[End]) {
          ++End;
        }
        J.BeginObject();
        J.Hex("address", models::FSegmentBase + I);
        J.Bytes("before", Image + I, End - I);
        J.Bytes("after", Now + I, End - I);
        J.EndObject();
        I = End;
      }
    }
    J.EndArray();
    J.BeginArray("removals");
    for (const auto &R : Services.Removals()) {
      J.BeginObject();
      J.Number("index", R.Index);
      J.Hex("status", R.Status);
      if (R.Injected) {
        J.Bool("injected", true);
      }
      if (R.HasEntry) {
        J.Bytes("entry", reinterpret_cast<const UINT8 *>(&R.Entry), BbsEntrySize);
      }
      J.EndObject();
    }
    J.EndArray();
    J.BeginArray("bbs_table");
    for (UINTN I = 0; Bios.Table() != nullptr && I < Bios.Count(); ++I) {
      const BBS_TABLE &E = Bios.Table()[I];
      J.BeginObject();
      J.Bytes("entry", reinterpret_cast<const UINT8 *>(&E), BbsEntrySize);
      if (INTN P = Bios.PathOf(E); P >= 0) {
        J.String("device_path", Plan.Paths[P].Name);
      }
      J.EndObject();
    }
    J.EndArray();
  }
  J.EndObject();
}

// ---- The ACPI side ---------------------------------------------------------------------------

namespace {

bool AcpiInstalled;
UINTN AcpiImageSize;

}  // namespace

VOID InstallAcpiSide(const AcpiPlan &Plan, const UINT8 *Dsdt, UINTN DsdtSize) {
  if (!Plan.Present || Dsdt == nullptr || DsdtSize < AcpiHeaderLength) {
    return;
  }
  AcpiInstalled = true;
  AcpiImageSize = DsdtSize;
  models::AcpiPlan Board = Plan.Board;
  Board.Dsdt = Dsdt;
  Board.DsdtSize = DsdtSize;
  (void)ModelsOfTheBoard().Acpi.Install(Board);
}

VOID ReportAcpiSide(JsonWriter &J) {
  const models::AcpiSupport &A = ModelsOfTheBoard().Acpi;
  J.BeginObject("acpi");
  J.Bool("installed", AcpiInstalled);
  if (AcpiInstalled) {
    J.Hex("status", A.InstallStatus());
    J.BeginArray("tables");
    for (const auto &T : A.Tables()) {
      J.BeginObject();
      J.Hex("address", U(T.Address));
      J.Bytes("signature", T.Address, 4);
      J.EndObject();
    }
    J.EndArray();
    if (A.Built()) {
      J.Hex("dsdt_address", U(A.DsdtAddress()));
      J.Number("dsdt_length", A.DsdtLength());
      J.Bytes("dsdt_before", A.OriginalDsdt(), A.DsdtLength());
      J.Bytes("dsdt_after", A.DsdtAddress(), A.DsdtLength());
    }
  }
  J.EndObject();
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
    J.Hex("vendor_id", Lan.Id & 0xFFFF);
    J.Hex("class_code", Lan.Class >> 8);
    J.Hex("bar0", Lan.Bar0);
    J.Hex("command_as_firmware_left_it", Lan.CommandFirmware);
    J.Hex("command_at_start", Lan.CommandAtStart);
    J.Hex("command_at_end", ConfigRead8(0, LanDevice, 0, 0x04));
    J.Bytes("station_address", Lan.Station, 6);
  }
  J.EndObject();
}

// ---- The token store and the platform services -------------------------------------------------

VOID InstallSetupSide(const SetupSidePlan &Plan) {
  SetupSide = &Plan;
  ModelsOfTheBoard().Tokens.Install(Plan.Tokens);
  ModelsOfTheBoard().Services.Install(Plan.Services);
}

VOID ReportSetupSide(JsonWriter &J) {
  const models::TokenStore &Tokens = ModelsOfTheBoard().Tokens;
  J.BeginObject("tokens");
  J.Bool("installed", SetupSide->TokensGiven);
  J.Hex("status", Tokens.InstallStatus());
  J.BeginArray("accesses");
  for (const auto &X : Tokens.Accesses()) {
    J.BeginObject();
    J.String("access", X.Write ? "write" : "read");
    J.Hex("token", X.Token);
    J.Bool("namespace_ok", X.KnownNamespace);
    J.Number("size", X.SizeIn);
    J.Bytes("value", X.Value, X.ValueSize);
    J.Hex("status", X.Status);
    J.EndObject();
  }
  J.EndArray();
  J.BeginArray("values_at_end");
  for (UINTN I = 0; I < Tokens.Values().Count; ++I) {
    J.BeginObject();
    J.Hex("token", Tokens.Values().Tokens[I].Token);
    J.Bytes("value", Tokens.Values().Tokens[I].Value, Tokens.Values().Tokens[I].Size);
    J.EndObject();
  }
  J.EndArray();
  J.EndObject();
  const models::PlatformServices &Services = ModelsOfTheBoard().Services;
  J.BeginObject("platform_services");
  J.Bool("installed", SetupSide->ServicesGiven);
  J.Hex("status", Services.InstallStatus());
  J.Number("unexpected_member_calls", Services.UncalledMemberCalls());
  J.BeginArray("invoke_service_calls");
  for (const auto &C : Services.Calls()) {
    J.BeginObject();
    if (C.HasRequest) {
      J.Bytes("request", C.Request, sizeof C.Request);
    }
    J.Bool("flag", C.Flag != 0);
    J.Hex("status", C.Status);
    J.EndObject();
  }
  J.EndArray();
  J.EndObject();
}

// ---- The device side ---------------------------------------------------------------------------

namespace {

// EFI_PCI_IO_PROTOCOL (UEFI 2.10, 14.4), the members the driver calls: Pci.Read (the 7th
// pointer-sized member) and GetLocation (the 15th). The instances are the firmware's own.
using PciReadFunction = EFI_STATUS(EFIAPI *)(VOID *This, UINT32 Width, UINT32 Offset, UINTN Count, VOID *Buffer);
using GetLocationFunction = EFI_STATUS(EFIAPI *)(VOID *This, UINTN *Segment, UINTN *Bus, UINTN *Device,
                                                 UINTN *Function);
constexpr UINTN PciIoPciReadOffset = 6 * 8;
constexpr UINTN PciIoGetLocationOffset = 14 * 8;
constexpr EFI_GUID PciIoGuid = {0x4CF5B200, 0x68B8, 0x4CA5, {0x9E, 0xEC, 0xB2, 0x3E, 0x3F, 0x50, 0x02, 0x9A}};

constexpr EFI_GUID PlatformSlotGuid = {0xC550EB7F, 0x53E1, 0x4D9B, {0x8D, 0x8B, 0xF8, 0xFA, 0x93, 0xD8, 0xD4, 0x3F}};
constexpr EFI_GUID ReadinessGuid = {0xAD77AE29, 0x4C20, 0x4FDD, {0x85, 0x04, 0x81, 0x76, 0x61, 0x99, 0x67, 0x6A}};
constexpr EFI_GUID PeerGuid = {0xCC93A70B, 0xEC27, 0x49C5, {0x8B, 0x34, 0x13, 0x93, 0x1E, 0xFE, 0xD6, 0xE2}};
constexpr EFI_GUID DeviceRecordGuid = {0xF2A128FF, 0x257B, 0x456E, {0x9D, 0xE8, 0x63, 0xE7, 0xC7, 0xDC, 0xDF, 0xAC}};
constexpr EFI_GUID StorageReadyGroupGuid = {0xEF3E6FC2, 0x24A7, 0x4470, {0xAF, 0xF4, 0x91, 0x66, 0x34, 0x4C, 0x16, 0x2E}};

// The slot table's interface record: its SlotTable pointer at byte 208; 16-byte records.
constexpr UINTN SlotInterfaceSize = 216;
constexpr UINTN SlotTableOffset = 208;
constexpr UINTN SlotRecordSize = 16;

// RendezvousPeerProtocol: PeerQuery is the third member.
struct RendezvousPeer {
  UnusedMember Member1;
  UnusedMember Member2;
  EFI_STATUS(EFIAPI *PeerQuery)(RendezvousPeer *This, UINT64 *Out);
};
static_assert(offsetof(RendezvousPeer, PeerQuery) == 16);

// The record the legacy BIOS instance's field at 0x68 points to: PlatformHandleQuery is its
// second member.
struct LegacyPlatformLink;
struct LegacyPlatformLink {
  UnusedMember Member1;
  EFI_STATUS(EFIAPI *PlatformHandleQuery)(LegacyPlatformLink *This, UINTN Mode, UINTN Type, EFI_HANDLE **HandleBuffer,
                                          UINTN *Count, VOID *Extra);
};
static_assert(offsetof(LegacyPlatformLink, PlatformHandleQuery) == 8);

// A device record: the device's PCI I/O interface at 0, its flag byte at 16.
struct DeviceRecord {
  VOID *PciIo;
  UINT64 Reserved;
  UINT8 DeviceFlag;
  UINT8 Rest[15];
};
static_assert(offsetof(DeviceRecord, DeviceFlag) == 16);

struct PciFunction {
  EFI_HANDLE Handle;
  UINT8 *PciIo;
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
  PciReadFunction OriginalPciRead;
  GetLocationFunction OriginalGetLocation;
  UINTN PatchedInstances;
  UINT8 *SlotInterface;
  UINT8 *SlotRecords;
  EFI_STATUS SlotStatus;
  ReadyState Ready[ReadyCapacity];
  UINT8 ReadyInterface;
  RecordState Records[RecordCapacity];
  RendezvousPeer Peer;
  EFI_STATUS PeerInstallStatus;
  LegacyPlatformLink Link;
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

EFI_STATUS EFIAPI WrapPciRead(VOID *This, UINT32 Width, UINT32 Offset, UINTN Count, VOID *Buffer) {
  CallRecord *R = BeginProvidedCall(Service::PciRead, __builtin_return_address(0), 5, U(This), Width, Offset, Count,
                                    U(Buffer));
  EFI_STATUS Status = D.OriginalPciRead(This, Width, Offset, Count, Buffer);
  if (R != nullptr && Buffer != nullptr && !EFI_ERROR(Status) && Width == 0 && Count == 1) {
    R->Out = *static_cast<UINT8 *>(Buffer);
  }
  FinishProvidedCall(R, Status);
  return Status;
}

EFI_STATUS EFIAPI WrapGetLocation(VOID *This, UINTN *Segment, UINTN *Bus, UINTN *Device, UINTN *Function) {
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
  if (EFI_ERROR(Boot->LocateHandle(ByProtocol, &PciIoGuid, nullptr, &Size, Handles))) {
    return;
  }
  UINT64 Cr0 = DisableWriteProtect();
  for (UINTN I = 0; I < Size / sizeof(EFI_HANDLE) && D.FunctionCount < 64; ++I) {
    UINT8 *PciIo = nullptr;
    if (EFI_ERROR(Boot->HandleProtocol(Handles[I], &PciIoGuid, reinterpret_cast<VOID **>(&PciIo)))) {
      continue;
    }
    auto *Get = reinterpret_cast<GetLocationFunction *>(PciIo + PciIoGetLocationOffset);
    auto *Read = reinterpret_cast<PciReadFunction *>(PciIo + PciIoPciReadOffset);
    if (*Get != WrapGetLocation) {
      D.OriginalGetLocation = *Get;
      D.OriginalPciRead = *Read;
      *Get = WrapGetLocation;
      *Read = WrapPciRead;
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

EFI_STATUS EFIAPI PeerQuery(RendezvousPeer *This, UINT64 *Out) {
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

EFI_STATUS EFIAPI PlatformHandleQuery(LegacyPlatformLink *This, UINTN Mode, UINTN Type, EFI_HANDLE **HandleBuffer,
                                      UINTN *Count, VOID *Extra) {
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
    InstallOrReinstall(&R.Handle, &ReadyInstalled[I], &ReadinessGuid, &D.ReadyInterface, &R.Installations,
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
    InstallOrReinstall(&R.Handle, &RecordInstalled[I], &DeviceRecordGuid, Plan.NullInterface ? nullptr : R.Record,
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
    if (!EFI_ERROR(Boot->AllocatePool(EfiBootServicesData, SlotInterfaceSize, reinterpret_cast<VOID **>(&D.SlotInterface))) &&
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
        R[8] = Plan.Slots[I].Bus;
        R[9] = Plan.Slots[I].Device;
        R[10] = Plan.Slots[I].Function;
        R[14] = Plan.Slots[I].SlotNumber;
      }
      PutLe(D.SlotInterface + SlotTableOffset, 8, Plan.NullTable ? 0 : U(D.SlotRecords));
      D.SlotStatus = InstallOnNewHandle(&Handle, &PlatformSlotGuid, Plan.NullInterface ? nullptr : D.SlotInterface);
    }
  }
  D.PeerInstallStatus = EFI_NOT_FOUND;
  if (Plan.PeerGiven && Plan.PeerPresent) {
    D.Peer = {DevicesUnusedMember, DevicesUnusedMember, PeerQuery};
    D.PeerInstallStatus = InstallOnNewHandle(&Handle, &PeerGuid, &D.Peer);
  }
  if (Plan.LinkGiven && Plan.LinkSet) {
    D.Link = {DevicesUnusedMember, PlatformHandleQuery};
    ModelsOfTheBoard().Bios.Instance().LegacyPlatformLink = reinterpret_cast<LEGACY_PLATFORM_LINK *>(&D.Link);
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
    J.Hex("slot_status", D.SlotStatus);
    J.Hex("peer_status", D.PeerInstallStatus);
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
      J.Hex("status", D.Ready[I].LastStatus);
      J.EndObject();
    }
    J.EndArray();
    J.BeginArray("handle_queries");
    for (UINTN I = 0; I < D.QueryCount; ++I) {
      J.BeginObject();
      J.Number("mode", D.Queries[I].Mode);
      J.Number("type", D.Queries[I].Type);
      J.Hex("status", D.Queries[I].Status);
      J.EndObject();
    }
    J.EndArray();
    J.BeginArray("connected");
    for (UINTN I = 0; I < Recorder.CallCount; ++I) {
      const CallRecord &C = Recorder.Calls[I];
      if (C.Which != Service::ConnectController) {
        continue;
      }
      J.BeginObject();
      PciFunction *F = FunctionOf(C.Args[0]);
      if (F != nullptr) {
        FormatLocation(J, "controller", F->At);
      } else {
        J.String("controller", "not a PCI function");
      }
      J.Bool("recursive", C.Args[3] != 0);
      J.Hex("status", C.Status);
      J.EndObject();
    }
    J.EndArray();
    J.BeginArray("group_members");
    for (UINTN I = 0; I < Plan.MemberCount; ++I) {
      J.BeginObject();
      J.Number("tpl", D.Members[I].Tpl);
      J.Number("runs", D.Members[I].Runs);
      J.BeginArray("ran_during");
      for (UINTN R = 0; R < D.Members[I].Runs && R < 8; ++R) {
        J.String(nullptr, D.Members[I].RanDuring[R]);
      }
      J.EndArray();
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
      J.Hex("status", R.LastStatus);
      J.Number("flag_before", Plan.Records[I].Flag);
      if (R.Record != nullptr) {
        J.Number("flag_after", R.Record->DeviceFlag);
        bool Others = true;
        for (UINTN B = 0; B < sizeof(DeviceRecord); ++B) {
          Others = Others && (B == offsetof(DeviceRecord, DeviceFlag) ||
                              reinterpret_cast<const UINT8 *>(R.Record)[B] == R.UnchangedCopy[B]);
        }
        J.Bool("other_bytes_unchanged", Others);
      }
      J.EndObject();
    }
    J.EndArray();
  }
  J.EndObject();
}

}  // namespace harness
