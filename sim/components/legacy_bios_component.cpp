#include "sim/components/legacy_bios_component.h"

#include <cstring>

#include "driver/platform/device_path_protocol.h"
#include "driver/platform/uefi_services.h"
#include "sim/efi_names.h"
#include "sim/simulator.h"

namespace sim {

using nlohmann::json;

BBS_TABLE MakeBbsEntry(const BbsEntryDescription &D, UINT64 Handle) {
  BBS_TABLE E{};
  E.BootPriority = D.BootPriority;
  E.Bus = D.Bus;
  E.Device = D.Device;
  E.Function = D.Function;
  E.Class = D.Class;
  E.SubClass = D.SubClass;
  E.DeviceType = D.DeviceType;
  E.StatusFlags = D.StatusFlags;
  E.IBV1 = static_cast<UINT32>(Handle);
  E.IBV2 = static_cast<UINT32>(Handle >> 32);
  return E;
}

void LegacyBiosComponent::Attach(Simulator &S) {
  Model = &S.Models().Bios;
  (void)Model->Install(S.Plan().Bios);
}

namespace {

// Handles are shown by their firmware id and device-path name: their host addresses vary by run.
json EntryJson(Simulator &S, const BBS_TABLE &E, const models::LegacyBios &Bios) {
  UINT64 Handle = static_cast<UINT64>(E.IBV1) | static_cast<UINT64>(E.IBV2) << 32;
  std::string Shown = Handle == 0 ? "no handle" : "handle " + HexValue(Handle);
  if (INTN P = Bios.PathOf(E); P >= 0) {
    Shown = "handle " + std::to_string(S.Fw().HandleId(Bios.PathHandle(static_cast<UINTN>(P)))) + " (" +
            Bios.Plan().Paths[P].Name + ")";
  }
  return {{"boot_priority", HexValue(E.BootPriority)}, {"bus", HexValue(E.Bus)},
          {"device", HexValue(E.Device)},             {"function", HexValue(E.Function)},
          {"class", HexValue(E.Class)},               {"subclass", HexValue(E.SubClass)},
          {"device_type", HexValue(E.DeviceType)},    {"handle", Shown}};
}

}  // namespace

void LegacyBiosComponent::Report(Simulator &S, json &Report) {
  json Entries = json::array();
  for (UINT16 I = 0; I < Count(); ++I) {
    Entries.push_back(EntryJson(S, Table()[I], *Model));
  }
  Report["bbs_table"] = {{"installed", S.Plan().Bios.Present}, {"count", Count()}, {"entries", Entries}};
}

void LegacyBiosComponent::RenderText(const json &Report, std::ostream &Out) {
  if (!Report.contains("areas") || !Report["areas"].contains("legacy")) {
    return;
  }
  const json &Entries = Report["areas"]["legacy"]["bbs_table"];
  Out << "\nBBS table at the end of the boot (" << Entries.size() << " entries):\n";
  size_t I = 0;
  for (const auto &E : Entries) {
    if (I == 16 && Entries.size() > 20) {
      Out << "  ... " << Entries.size() - 16 << " more (see --format json)\n";
      break;
    }
    Out << "  [" << I++ << "] type " << E["device_type"].get<std::string>() << " at " << E["location"].get<std::string>()
        << " class " << E["class"].get<std::string>() << "/" << E["subclass"].get<std::string>() << ", priority "
        << E["boot_priority"].get<std::string>() << ", " << E["handle"].get<std::string>() << "\n";
  }
}

}  // namespace sim
