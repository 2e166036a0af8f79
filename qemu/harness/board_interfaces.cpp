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

// Set first in InstallBoard; the PCI mapping and the later allocations for the observations go
// through it.
EFI_BOOT_SERVICES *Boot;

// ---- The legacy side ----------------------------------------------------------------------------

struct LegacyState {
  // Points into the caller's plan, which must outlive the report. Null means the legacy side was
  // not installed.
  const models::LegacyBiosPlan *Plan;
  UINT8 Pam0AtStart;
};

LegacyState L;

}  // namespace

namespace {

VOID InstallLegacySide(const models::BoardPlan &Plan) {
  L.Plan = &Plan.Bios;
  // Sampled before either legacy model is installed, so the report can set the register's starting
  // value beside the one it reads at the end.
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
    const models::LegacyBiosPlan &Plan = *L.Plan;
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
        J.Bytes("entry", reinterpret_cast<const UINT8 *>(&R.Entry), sizeof(BBS_TABLE));
      }
      J.EndObject();
    }
    J.EndArray();
    J.BeginArray("bbs_table");
    for (UINTN I = 0; Bios.Table() != nullptr && I < Bios.Count(); ++I) {
      const BBS_TABLE &E = Bios.Table()[I];
      J.BeginObject();
      J.Bytes("entry", reinterpret_cast<const UINT8 *>(&E), sizeof(BBS_TABLE));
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

// Tells that the plan had a usable DSDT and the install was tried, not that it succeeded; the
// model's InstallStatus gives the result.
bool AcpiInstalled;

}  // namespace

namespace {

VOID InstallAcpiSide(const models::BoardPlan &Plan) {
  // A plan with no DSDT, or one shorter than an ACPI table header, installs nothing and leaves
  // AcpiInstalled false, so the report then holds only "installed": false.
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

// Filled once by ReadOnboardLan and read by the report and observation functions. They take the
// controller as present when Read is set and the vendor id, the low half of Id, is not 0xFFFF.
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

namespace {

// Takes the controller's state before the driver touches it, borrows its memory window to read the
// station address, and then sets the command register the plan asks for. The trace marker comes
// last, after the harness's own command writes, so that these are not taken for the driver's.
VOID ReadOnboardLan(const models::OnboardLanPlan &Plan) {
  Lan.Read = true;
  Lan.Id = ConfigRead32(0, LanDevice, 0, 0x00);
  Lan.Class = ConfigRead32(0, LanDevice, 0, 0x08);
  Lan.CommandAtStart = ConfigRead8(0, LanDevice, 0, 0x04);
  Lan.Bar0 = ConfigRead32(0, LanDevice, 0, 0x10);
  // A vendor id of 0xFFFF means nothing answers at this address, and bit 0 of BAR0 marks an I/O
  // range, which has no memory to read the station address from. In both cases nothing is written
  // to the controller.
  if ((Lan.Id & 0xFFFF) == 0xFFFF || (Lan.Bar0 & 1) != 0) {
    return;
  }
  // Bit 1 of the command register turns on memory decoding, without which the reads through BAR0
  // would not reach the controller. The saved value is put back straight after them.
  ConfigWrite8(0, LanDevice, 0, 0x04, static_cast<UINT8>(Lan.CommandAtStart | 0x02));
  // The low four bits of a memory BAR are flags, not address: a BAR0 of 0xFEBC0008 gives the base
  // 0xFEBC0000, and the reads start at 0xFEBC0040.
  const auto *Station = reinterpret_cast<const volatile UINT8 *>(static_cast<UINT64>(Lan.Bar0 & ~0xFu) + 0x40);
  for (UINTN I = 0; I < 6; ++I) {
    Lan.Station[I] = Station[I];
  }
  ConfigWrite8(0, LanDevice, 0, 0x04, Lan.CommandAtStart);
  Lan.CommandFirmware = Lan.CommandAtStart;
  // The register is read back because bits the controller does not implement may not stick;
  // CommandAtStart then holds what the driver will really find, while CommandFirmware keeps the
  // earlier value.
  if (Plan.HasCommand) {
    ConfigWrite8(0, LanDevice, 0, 0x04, Plan.Command);
    Lan.CommandAtStart = ConfigRead8(0, LanDevice, 0, 0x04);
  }
  // A marker in QEMU's trace of configuration writes: the Interrupt Line register set to
  // LanTraceMarker and put back. The controller's writes after it are the driver's.
  UINT8 Line = ConfigRead8(0, LanDevice, 0, 0x3C);
  ConfigWrite8(0, LanDevice, 0, 0x3C, LanTraceMarker);
  ConfigWrite8(0, LanDevice, 0, 0x3C, Line);
}

}  // namespace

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

namespace {

VOID InstallSetupSide(const models::BoardPlan &Plan) {
  ModelsOfTheBoard().Tokens.Install(Plan.Tokens);
  ModelsOfTheBoard().Services.Install(Plan.Services);
}

}  // namespace

VOID ReportSetupSide(JsonWriter &J) {
  const models::TokenStore &Tokens = ModelsOfTheBoard().Tokens;
  J.BeginObject("tokens");
  J.Bool("installed", true);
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
  J.Bool("installed", true);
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

const models::BoardPlan *Devices;

// Writes the bus in decimal, the device as two hexadecimal digits and the function as one digit:
// bus 0, device 0x19, function 0 gives "0:19.0", and bus 123, device 0x1F, function 3 gives
// "123:1F.3". The text sits in one static buffer that the next call overwrites.
VOID FormatLocation(JsonWriter &J, const char *Key, const models::PciAddress &L) {
  static char Text[16];
  static const char Hex[] = "0123456789ABCDEF";
  UINTN N = 0;
  if (L.Bus >= 100) Text[N++] = static_cast<char>('0' + L.Bus / 100);
  // The remainder drops the hundreds digit already written: bus 123 gives 12, then 2.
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

namespace {

// Only installs the readiness and record models; their steps are run later by RunDevicesStep. The
// plan's address is kept for the reports, so the plan must stay in memory.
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

// The boot services are stored here and given to the models before any side is installed, as the
// installs depend on them. Parts of the plan are kept by address, so it must live until the last
// report and observation.
VOID InstallBoard(EFI_BOOT_SERVICES *BootServices, const models::BoardPlan &Plan) {
  Boot = BootServices;
  SetModelBootServices(BootServices);
  InstallLegacySide(Plan);
  InstallAcpiSide(Plan);
  InstallSetupSide(Plan);
  ReadOnboardLan(Plan.Lan);
  InstallDevicesSide(Plan);
}

// The first letter alone selects the step, so a new step name starting with 'c' or 'd' would run
// one of these two. Any other name returns false, but it has still become the current step.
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
    const models::ControllerReadinessPlan &Ready = Devices->Readiness;
    const models::DeviceRecordsPlan &Records = Devices->Records;
    J.Number("pci_io_instances_wrapped", WrappedPciIoInstances());
    J.BeginArray("pci_functions");
    for (UINTN I = 0; I < PciFunctionCount(); ++I) {
      const PciFunction &F = PciFunctionAt(I);
      J.BeginObject();
      FormatLocation(J, "location", {F.At.Bus, F.At.Device, F.At.Function});
      J.Hex("handle", U(F.Handle));
      J.Hex("class_code", ConfigRead32(F.At.Bus, F.At.Device, F.At.Function, 8) >> 8);
      J.EndObject();
    }
    J.EndArray();
    J.Hex("slot_status", M.Slots.InstallStatus());
    J.Hex("peer_status", M.Peer.InstallStatus());
    J.Number("unexpected_member_calls", UncalledMemberCalls());
    J.BeginArray("readiness");
    for (UINTN I = 0; I < Ready.Count; ++I) {
      const models::ReadyTargetState &R = M.Readiness.Target(I);
      J.BeginObject();
      if (Ready.Targets[I].OnPciFunction) {
        FormatLocation(J, "target", Ready.Targets[I].At);
      } else {
        J.String("target", "no-pci-io");
      }
      J.Bool("attempted", R.Attempted);
      J.Bool("found", R.Found || !Ready.Targets[I].OnPciFunction);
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
        FormatLocation(J, "controller", {F->At.Bus, F->At.Device, F->At.Function});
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
    for (UINTN I = 0; I < Records.Count; ++I) {
      const models::DeviceRecordState &R = M.Records.Entry(I);
      J.BeginObject();
      FormatLocation(J, "location", Records.Records[I].At);
      J.Bool("attempted", R.Attempted);
      J.Bool("found", R.Found);
      J.Number("installations", R.Installations);
      J.Hex("status", R.LastStatus);
      J.Number("flag_before", Records.Records[I].Flag);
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
