// The platform interfaces the harness provides to the driver; see board_interfaces.h.
#include "qemu/harness/board_interfaces.h"

#include "driver/platform/acpi_tables.h"
#include "models/board_models.h"
#include "models/member_call.h"
#include "qemu/harness/model_env.h"
#include "qemu/harness/pci_config.h"
#include "qemu/harness/pci_functions.h"
#include "qemu/harness/port_io.h"
#include "qemu/harness/service_recorder.h"

namespace harness {
namespace {

UINT64 U(const VOID *P) { return reinterpret_cast<UINT64>(P); }

EFI_BOOT_SERVICES *Boot;
const SetupSidePlan *SetupSide;

// ---- The legacy side ----------------------------------------------------------------------------

struct LegacyState {
  const LegacyPlan *Plan;
  bool Installed;
  UINT8 Pam0AtStart;
  models::DevicePathPlan Paths[DevicePathCapacity];
  models::BbsEntryPlan Bbs[BbsCapacity];
};

LegacyState L;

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

const DevicesPlan *Devices;
models::BoardPlan DevicePlans;  // the models' records of the board's device lines
SlotRecord SlotRecords[SlotCapacity];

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
  Devices = &Plan;
  MapPciFunctions(Boot);
  models::BoardModels &M = ModelsOfTheBoard();
  models::BoardPlan &P = DevicePlans;
  for (UINTN I = 0; I < Plan.SlotCount; ++I) {
    SlotRecords[I] = SlotRecord{};
    SlotRecords[I].EntryTag = Plan.Slots[I].EntryTag;
    SlotRecords[I].BridgeBus = Plan.Slots[I].Bus;
    SlotRecords[I].BridgeDevice = Plan.Slots[I].Device;
    SlotRecords[I].BridgeFunction = Plan.Slots[I].Function;
    SlotRecords[I].SlotNumber = Plan.Slots[I].SlotNumber;
  }
  P.Slots = {Plan.SlotsGiven && Plan.SlotsPresent, Plan.NullInterface, Plan.NullTable, Plan.Terminated, Plan.SlotCount,
             SlotRecords};
  if (Plan.SlotsGiven) (void)M.Slots.Install(P.Slots);
  P.Peer = {Plan.PeerGiven && Plan.PeerPresent, Plan.PeerStatus};
  M.Peer.Install(P.Peer);
  if (Plan.LinkGiven && Plan.LinkSet) {
    P.Link = {true, static_cast<models::HandleQuery>(Plan.Query),
              {Plan.QueryHandle.Bus, Plan.QueryHandle.Device, Plan.QueryHandle.Function}, Plan.QueryFailStatus};
    M.Link.Install(P.Link);
  }
  for (UINTN I = 0; I < Plan.MemberCount; ++I) P.Group.Tpls[P.Group.Count++] = Plan.Members[I];
  M.Group.Install(P.Group);
  for (UINTN I = 0; I < Plan.ReadyCount; ++I) {
    const Location &At = Plan.Ready[I].At;
    P.Readiness.Targets[P.Readiness.Count++] = {Plan.Ready[I].OnPci, {At.Bus, At.Device, At.Function}};
  }
  P.Readiness.FromNotification = Plan.ReadyFromNotification;
  M.Readiness.Install(P.Readiness);
  for (UINTN I = 0; I < Plan.RecordCount; ++I) {
    const RecordPlan &R = Plan.Records[I];
    P.Records.Records[P.Records.Count++] = {{R.At.Bus, R.At.Device, R.At.Function}, R.Flag, R.PciIo, R.NullInterface};
  }
  P.Records.FromNotification = Plan.RecordsFromNotification;
  (void)M.Records.Install(P.Records);
}

bool RunDevicesStep(const char *Name) {
  SetCurrentStep(Name);
  if (Name[0] == 'c') {  // "controllers-ready"
    ModelsOfTheBoard().Readiness.RunStep();
    return true;
  }
  if (Name[0] == 'd') {  // "device-records"
    ModelsOfTheBoard().Records.RunStep();
    return true;
  }
  return false;
}

VOID SetDevicesStep(const char *Name) { SetCurrentStep(Name); }

VOID ReportDevicesSide(JsonWriter &J) {
  const models::BoardModels &M = ModelsOfTheBoard();
  J.BeginObject("devices");
  J.Bool("installed", Devices != nullptr);
  if (Devices != nullptr) {
    const DevicesPlan &Plan = *Devices;
    J.Number("pci_io_instances_wrapped", WrappedPciIoInstances());
    J.BeginArray("pci_functions");
    for (UINTN I = 0; I < PciFunctionCount(); ++I) {
      const PciFunction &F = PciFunctionAt(I);
      J.BeginObject();
      FormatLocation(J, "location", F.At);
      J.Hex("handle", U(F.Handle));
      J.Hex("class_code", ConfigRead32(F.At.Bus, F.At.Device, F.At.Function, 8) >> 8);
      J.EndObject();
    }
    J.EndArray();
    J.Hex("slot_status", M.Slots.InstallStatus());
    J.Hex("peer_status", M.Peer.InstallStatus());
    J.Number("unexpected_member_calls", UncalledMemberCalls());
    J.BeginArray("readiness");
    for (UINTN I = 0; I < Plan.ReadyCount; ++I) {
      const models::ReadyTargetState &R = M.Readiness.Target(I);
      J.BeginObject();
      if (Plan.Ready[I].OnPci) {
        FormatLocation(J, "target", Plan.Ready[I].At);
      } else {
        J.String("target", "no-pci-io");
      }
      J.Bool("attempted", R.Attempted);
      J.Bool("found", R.Found || !Plan.Ready[I].OnPci);
      J.Number("installations", R.Installations);
      J.Hex("status", R.LastStatus);
      J.EndObject();
    }
    J.EndArray();
    J.BeginArray("handle_queries");
    for (const auto &Q : M.Link.Queries()) {
      J.BeginObject();
      J.Number("mode", Q.Mode);
      J.Number("type", Q.Type);
      J.Hex("status", Q.Status);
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
    for (UINTN I = 0; I < M.Group.Count(); ++I) {
      const models::GroupMemberState &G = M.Group.Member(I);
      J.BeginObject();
      J.Number("tpl", G.Tpl);
      J.Number("runs", G.Runs);
      J.BeginArray("ran_during");
      for (UINTN R = 0; R < G.Runs && R < models::MemberRunCapacity; ++R) {
        J.String(nullptr, G.RanDuring[R]);
      }
      J.EndArray();
      J.EndObject();
    }
    J.EndArray();
    J.BeginArray("device_records");
    for (UINTN I = 0; I < Plan.RecordCount; ++I) {
      const models::DeviceRecordState &R = M.Records.Entry(I);
      J.BeginObject();
      FormatLocation(J, "location", Plan.Records[I].At);
      J.Bool("attempted", R.Attempted);
      J.Bool("found", R.Found);
      J.Number("installations", R.Installations);
      J.Hex("status", R.LastStatus);
      J.Number("flag_before", Plan.Records[I].Flag);
      if (R.Found) {
        J.Number("flag_after", M.Records.Flag(I));
        J.Bool("other_bytes_unchanged", M.Records.OtherBytesUnchanged(I));
      }
      J.EndObject();
    }
    J.EndArray();
  }
  J.EndObject();
}

}  // namespace harness
