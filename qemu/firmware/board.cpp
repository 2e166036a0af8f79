// The platform interfaces the firmware side provides to the driver; see board.h.
#include "qemu/firmware/board.h"

#include "driver/platform/acpi_tables.h"
#include "driver/platform/board_locations.h"
#include "models/board_models.h"
#include "models/member_call.h"
#include "models/observe.h"
#include "qemu/firmware/model_env.h"
#include "qemu/firmware/config_access.h"
#include "qemu/firmware/pci_functions.h"
#include "qemu/firmware/port_io.h"
#include "qemu/firmware/recorder.h"
#include "report/pci_report.h"

namespace fwside {
namespace {

UINT64 U(const VOID *P) { return reinterpret_cast<UINT64>(P); }

EFI_BOOT_SERVICES *Boot;

// ---- The legacy side ----------------------------------------------------------------------------

struct LegacyState {
  const models::LegacyBiosPlan *Plan;
  UINT8 Pam0AtStart;
};

LegacyState L;

VOID InstallLegacySide(const models::BoardPlan &Plan) {
  L.Plan = &Plan.Bios;
  L.Pam0AtStart = ConfigRead8(0, 0, 0, Pam0Offset);
  (void)ModelsOfTheBoard().Bios.Install(Plan.Bios);
  ModelsOfTheBoard().Legacy.Install(Plan.Legacy);
}

}  // namespace

VOID ReportLegacySide(JsonWriter &J) {
  const models::LegacyServices &Services = ModelsOfTheBoard().Legacy;
  const models::LegacyBios &Bios = ModelsOfTheBoard().Bios;
  J.BeginObject("legacy");
  J.Bool("installed", L.Plan != nullptr);
  if (L.Plan != nullptr) {
    J.Hex("pam0_at_start", L.Pam0AtStart);
    J.Number("pam0_writes_by_harness", Services.ImageGiven() ? 2 : 0);  // the image copy's open and close
    J.Hex("pam0_at_end", ConfigRead8(0, 0, 0, Pam0Offset));
    J.Bool("image_given", Services.ImageGiven());
    J.Bool("image_loaded", Services.ImageLoaded());
    J.Status("services_status", Services.InstallStatus());
    J.Status("bios_status", Bios.InstallStatus());
    J.Number("unexpected_member_calls", UncalledMemberCalls());
    J.BeginArray("device_paths");
    for (UINTN I = 0; I < L.Plan->PathCount; ++I) {
      J.BeginObject();
      J.String("name", L.Plan->Paths[I].Name);
      J.Status("status", Bios.PathStatus(I));
      J.Hex("handle", U(Bios.PathHandle(I)));
      J.EndObject();
    }
    J.EndArray();
  }
  J.EndObject();
}

// ---- The ACPI side ---------------------------------------------------------------------------

namespace {

bool AcpiInstalled;

VOID InstallAcpiSide(const models::BoardPlan &Plan) {
  if (Plan.Acpi.Dsdt == nullptr || Plan.Acpi.DsdtSize < AcpiHeaderLength) {
    return;
  }
  AcpiInstalled = true;
  (void)ModelsOfTheBoard().Acpi.Install(Plan.Acpi);
}

}  // namespace

VOID ReportAcpiSide(JsonWriter &J) {
  const models::AcpiSupport &A = ModelsOfTheBoard().Acpi;
  J.BeginObject("acpi");
  J.Bool("installed", AcpiInstalled);
  if (AcpiInstalled) {
    J.Status("status", A.InstallStatus());
    // Where each of areas.acpi.tables lies, in the same order; the DSDT's length is areas.acpi.dsdt's.
    J.BeginArray("table_addresses");
    for (const auto &T : A.Tables()) {
      J.Hex(nullptr, U(T.Address));
    }
    J.EndArray();
    if (A.Built()) {
      J.Hex("dsdt_address", U(A.DsdtAddress()));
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

constexpr UINT8 LanTraceMarker = 0xE2;

VOID ReadOnboardLan(const models::OnboardLanPlan &Plan) {
  Lan.Read = true;
  Lan.Id = ConfigRead32(OnboardLanBus, OnboardLanDevice, OnboardLanFunction, 0x00);
  Lan.Class = ConfigRead32(OnboardLanBus, OnboardLanDevice, OnboardLanFunction, 0x08);
  Lan.CommandAtStart = ConfigRead8(OnboardLanBus, OnboardLanDevice, OnboardLanFunction, 0x04);
  Lan.Bar0 = ConfigRead32(OnboardLanBus, OnboardLanDevice, OnboardLanFunction, 0x10);
  if ((Lan.Id & 0xFFFF) == 0xFFFF || (Lan.Bar0 & 1) != 0) {
    return;
  }
  ConfigWrite8(OnboardLanBus, OnboardLanDevice, OnboardLanFunction, 0x04, static_cast<UINT8>(Lan.CommandAtStart | 0x02));
  const auto *Station = reinterpret_cast<const volatile UINT8 *>(static_cast<UINT64>(Lan.Bar0 & ~0xFu) + 0x40);
  for (UINTN I = 0; I < 6; ++I) {
    Lan.Station[I] = Station[I];
  }
  ConfigWrite8(OnboardLanBus, OnboardLanDevice, OnboardLanFunction, 0x04, Lan.CommandAtStart);
  Lan.CommandFirmware = Lan.CommandAtStart;
  if (Plan.HasCommand) {
    ConfigWrite8(OnboardLanBus, OnboardLanDevice, OnboardLanFunction, 0x04, Plan.Command);
    Lan.CommandAtStart = ConfigRead8(OnboardLanBus, OnboardLanDevice, OnboardLanFunction, 0x04);
  }
  // A marker in QEMU's trace of configuration writes: the Interrupt Line register set to
  // LanTraceMarker and put back. The controller's writes after it are the driver's.
  UINT8 Line = ConfigRead8(OnboardLanBus, OnboardLanDevice, OnboardLanFunction, 0x3C);
  ConfigWrite8(OnboardLanBus, OnboardLanDevice, OnboardLanFunction, 0x3C, LanTraceMarker);
  ConfigWrite8(OnboardLanBus, OnboardLanDevice, OnboardLanFunction, 0x3C, Line);
}

}  // namespace

// Only where the controller answers, as areas.onboard_lan (whose BARs are the controller's BARs).
VOID ReportOnboardLan(JsonWriter &J) {
  if (!Lan.Read || (Lan.Id & 0xFFFF) == 0xFFFF) {
    return;
  }
  J.BeginObject("onboard_lan");
  J.Hex("command_as_firmware_left_it", Lan.CommandFirmware);
  J.EndObject();
}

const UINT8 *OnboardLanStationAddress() {
  return Lan.Read && (Lan.Id & 0xFFFF) != 0xFFFF ? Lan.Station : nullptr;
}

VOID ObserveOnboardLan(report::ObservedLan &O) {
  if (!Lan.Read || (Lan.Id & 0xFFFF) == 0xFFFF) {
    return;
  }
  O.Present = true;
  O.VendorId = static_cast<UINT16>(Lan.Id & 0xFFFF);
  O.ClassCode = Lan.Class >> 8;
  O.CommandAtStart = Lan.CommandAtStart;
  O.CommandAtEnd = ConfigRead8(OnboardLanBus, OnboardLanDevice, OnboardLanFunction, 0x04);
  for (UINTN I = 0; I < 6; ++I) {
    O.StationAddress[I] = Lan.Station[I];
  }
  O.BarsSeen = true;
  for (UINTN I = 0; I < report::PciBarCount; ++I) {
    O.Bars[I] = ConfigRead32(OnboardLanBus, OnboardLanDevice, OnboardLanFunction, static_cast<UINT8>(0x10 + 4 * I));
  }
  // The command register's writes are in QEMU's trace, which the runner reads.
}

// ---- The token store and the platform services -------------------------------------------------

namespace {

VOID InstallSetupSide(const models::BoardPlan &Plan) {
  ModelsOfTheBoard().Tokens.Install(Plan.Tokens);
  ModelsOfTheBoard().Services.Install(Plan.Services);
}

}  // namespace

VOID ReportSetupSide(JsonWriter &J) {
  J.BeginObject("tokens");
  J.Bool("installed", true);
  J.Status("status", ModelsOfTheBoard().Tokens.InstallStatus());
  J.EndObject();
  J.BeginObject("platform_services");
  J.Bool("installed", true);
  J.Status("status", ModelsOfTheBoard().Services.InstallStatus());
  J.Number("unexpected_member_calls", ModelsOfTheBoard().Services.UncalledMemberCalls());
  J.EndObject();
}

// ---- The device side ---------------------------------------------------------------------------

namespace {

const models::BoardPlan *Devices;

// A location in the report's notation for locations, "BB:DD.F" in hex.
VOID FormatLocation(JsonWriter &J, const char *Key, const models::PciAddress &L) {
  J.BeginString(Key, report::Notation::Location);
  report::AppendLocation(J, L.Bus, L.Device, L.Function);
  J.EndString();
}

VOID InstallDevicesSide(const models::BoardPlan &Plan) {
  Devices = &Plan;
  MapPciFunctions(Boot);
  models::BoardModels &M = ModelsOfTheBoard();
  (void)M.Slots.Install(Plan.Slots);
  M.Peer.Install(Plan.Peer);
  M.Link.Install(Plan.Link);
  M.Group.Install(Plan.Group);
  M.Readiness.Install(Plan.Readiness);
  (void)M.Records.Install(Plan.Records);
}

}  // namespace

VOID InstallBoard(EFI_BOOT_SERVICES *BootServices, const models::BoardPlan &Plan) {
  Boot = BootServices;
  SetModelBootServices(BootServices);
  InstallLegacySide(Plan);
  InstallAcpiSide(Plan);
  InstallSetupSide(Plan);
  ReadOnboardLan(Plan.Lan);
  InstallDevicesSide(Plan);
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

// The slot table's records and what answers behind each bridge now. Which mailbox report was for
// which record is the simulator's to tell: the harness does not see the mailbox.
VOID ObserveSlots(const models::SlotTablePlan &Plan, report::ObservedDevices &O) {
  static report::ObservedSlot *Slots;
  if (!Plan.Present) {
    return;
  }
  if (Slots == nullptr && Plan.Count != 0 &&
      EFI_ERROR(Boot->AllocatePool(EfiBootServicesData, Plan.Count * sizeof(report::ObservedSlot),
                                   reinterpret_cast<VOID **>(&Slots)))) {
    return;
  }
  UINTN Count = Plan.Count;
  for (UINTN I = 0; I < Count; ++I) {
    const SlotRecord &P = Plan.Records[I];
    report::ObservedSlot &X = Slots[I];
    X = {};
    X.EntryTag = P.EntryTag;
    X.SlotNumber = P.SlotNumber;
    X.BridgeBus = P.BridgeBus;
    X.BridgeDevice = P.BridgeDevice;
    X.BridgeFunction = P.BridgeFunction;
    // A device or function past its field's width names no function (the address would alias one).
    X.BridgePresent = P.BridgeDevice <= 0x1F && P.BridgeFunction <= 7 &&
                      (ConfigRead32(P.BridgeBus, P.BridgeDevice, P.BridgeFunction, 0) & 0xFFFF) != 0xFFFF;
    if (X.BridgePresent) {
      X.SecondaryBus = ConfigRead8(P.BridgeBus, P.BridgeDevice, P.BridgeFunction, 0x19);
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
  O.SlotCount = Count;
}

VOID ReportDevicesSide(JsonWriter &J) {
  const models::BoardModels &M = ModelsOfTheBoard();
  J.BeginObject("devices");
  J.Bool("installed", Devices != nullptr);
  if (Devices != nullptr) {
    const models::ControllerReadinessPlan &Ready = Devices->Readiness;
    const models::DeviceRecordsPlan &Records = Devices->Records;
    J.Number("pci_io_instances_wrapped", WrappedPciIoInstances());
    J.BeginArray("pci_functions");
    for (UINTN I = 0; I < PciFunctionCount(); ++I) {
      const PciFunction &F = PciFunctionAt(I);
      J.BeginObject();
      FormatLocation(J, "location", F.At);
      J.Hex("handle", U(F.Handle));
      J.ClassCode("class_code", ConfigRead32(F.At.Bus, F.At.Device, F.At.Function, 8) >> 8);
      J.EndObject();
    }
    J.EndArray();
    J.Status("slot_status", M.Slots.InstallStatus());
    J.Status("peer_status", M.Peer.InstallStatus());
    J.Number("unexpected_member_calls", UncalledMemberCalls());
    J.BeginArray("readiness");
    for (UINTN I = 0; I < Ready.Count; ++I) {
      const models::ReadyTargetState &R = M.Readiness.Target(I);
      J.BeginObject();
      if (Ready.Targets[I].OnPciFunction) {
        FormatLocation(J, "target", Ready.Targets[I].At);
      } else {
        J.Null("target");  // a target on no PCI function
      }
      J.Bool("attempted", R.Attempted);
      J.Bool("found", R.Found || !Ready.Targets[I].OnPciFunction);
      J.Number("installations", R.Installations);
      J.Status("status", R.LastStatus);
      J.EndObject();
    }
    J.EndArray();
    // In the order of areas.devices.device_records, which holds each record's location and installations.
    J.BeginArray("device_records");
    for (UINTN I = 0; I < Records.Count; ++I) {
      const models::DeviceRecordState &R = M.Records.Entry(I);
      J.BeginObject();
      J.Bool("attempted", R.Attempted);
      J.Bool("found", R.Found);
      J.Status("status", R.LastStatus);
      J.EndObject();
    }
    J.EndArray();
  }
  J.EndObject();
}

VOID ObserveBoard(report::ObservedAreas &Areas) {
  static report::ObservedRemoval Removals[512];
  static models::AreaStorage Storage;
  Storage.Removals = Removals;
  Storage.RemovalCapacity = sizeof Removals / sizeof Removals[0];
  UINTN Entries = ModelsOfTheBoard().Bios.Count();
  if (Storage.Bbs == nullptr && Entries != 0 &&
      !EFI_ERROR(Boot->AllocatePool(EfiBootServicesData, Entries * sizeof(report::ObservedBbsEntry),
                                    reinterpret_cast<VOID **>(&Storage.Bbs)))) {
    Storage.BbsCapacity = Entries;
  }
  models::ObserveModels(ModelsOfTheBoard(), Areas, Storage);
  Areas.Acpi.Present = AcpiInstalled && Areas.Acpi.Present;
  // The register itself, as the chipset has it; its writes are in QEMU's trace, which the runner reads.
  Areas.Legacy.WindowOpenAtEnd = (ConfigRead8(0, 0, 0, Pam0Offset) & Pam0SegmentMask) == Pam0ReadWrite;
  ObserveOnboardLan(Areas.Lan);
  // The controllers connected, from the recorder's ConnectController calls; the mailbox ports'
  // bytes are in QEMU's isa-debugcon logs, which the runner reads.
  static report::ObservedConnect Connects[16];
  report::ObservedDevices &D = Areas.Devices;
  for (UINTN I = 0; I < Recorder.CallCount && D.ConnectCount < sizeof Connects / sizeof Connects[0]; ++I) {
    const ObservedCall &C = Recorder.Calls[I];
    if (C.Member == MemberId::ConnectController) {
      PciFunction *F = FunctionOf(C.Args[0]);
      report::ObservedLocation At{};
      if (F != nullptr) At = {true, F->At.Bus, F->At.Device, F->At.Function};
      Connects[D.ConnectCount++] = {At, C.Args[3] != 0, C.Status};
    }
  }
  D.Connects = Connects;
  if (Devices != nullptr) {
    ObserveSlots(Devices->Slots, D);
  }
}

}  // namespace fwside
