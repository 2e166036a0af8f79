#include "sim/components/legacy_bios.h"

#include <cstring>

#include "driver/platform/device_path_protocol.h"
#include "driver/platform/uefi_services.h"
#include "sim/efi_names.h"
#include "sim/simulator.h"

namespace sim {

using nlohmann::json;

// Fields the description lacks stay zero. The 64-bit handle is split low half first: 0x123456789
// gives IBV1 0x23456789 and IBV2 0x1. EntryJson joins the halves the same way, so both must change
// together.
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
  const LegacyBoard &Board = S.Board().Legacy;
  for (const auto &[Name, Bytes] : Board.DevicePaths) {
    Paths.emplace_back(Bytes);
    EFI_HANDLE H = nullptr;
    (void)S.Fw().InstallProtocolInterface(&H, EfiDevicePathProtocolGuid, Paths.back().Data());
    Handles[Name] = H;
  }
  std::vector<uint8_t> Bytes(Board.Bbs.size() * sizeof(BBS_TABLE));
  for (size_t I = 0; I < Board.Bbs.size(); ++I) {
    const auto &D = Board.Bbs[I];
    UINT64 Handle = D.RawHandle;
    if (!D.DevicePath.empty()) {
      auto It = Handles.find(D.DevicePath);
      if (It == Handles.end()) {
        S.Fw().AddViolation("board", "BBS entry " + std::to_string(I) + " names no device path \"" + D.DevicePath + "\"");
      } else {
        Handle = reinterpret_cast<UINT64>(It->second);
      }
    }
    BBS_TABLE E = MakeBbsEntry(D, Handle);
    std::memcpy(Bytes.data() + I * sizeof E, &E, sizeof E);
  }
  TableMemory = GuardedBuffer(Bytes);
  EntryCount = static_cast<UINT16>(Board.Bbs.size());
  Bios.Bios.GetBbsInfo = GetBbsInfo;
  if (Board.LegacyBiosPresent) {
    EFI_HANDLE H = nullptr;
    (void)S.Fw().InstallProtocolInterface(&H, EfiLegacyBiosProtocolGuid, &Bios.Bios);
  }
}

void LegacyBiosComponent::Compact(UINT16 Index) {
  BBS_TABLE *T = Table();
  std::memmove(&T[Index], &T[Index + 1], (EntryCount - Index - 1) * sizeof(BBS_TABLE));
  std::memset(&T[EntryCount - 1], 0, sizeof(BBS_TABLE));
  --EntryCount;
}

EFI_STATUS EFIAPI LegacyBiosComponent::GetBbsInfo(EFI_LEGACY_BIOS_PROTOCOL *This, UINT16 *HddCount,
                                                  HDD_INFO **HddInfo, UINT16 *BbsCount, BBS_TABLE **BbsTable) {
  Simulator &S = Simulator::Active();
  auto *Self = S.Component<LegacyBiosComponent>();
  TraceRecord R;
  R.Name = "GetBbsInfo";
  R.Context = S.Fw().CodeContext;
  R.Args = {reinterpret_cast<uint64_t>(This), reinterpret_cast<uint64_t>(HddCount),
            reinterpret_cast<uint64_t>(HddInfo), reinterpret_cast<uint64_t>(BbsCount),
            reinterpret_cast<uint64_t>(BbsTable)};
  size_t Index = S.Log().Add(std::move(R));
  EFI_STATUS Status = EFI_SUCCESS;
  if (auto Fault = S.Fw().Faults.Next("GetBbsInfo")) {
    Status = *Fault;
    S.Log().At(Index).Injected = true;
  } else if (This != &Self->Bios.Bios || HddCount == nullptr || HddInfo == nullptr || BbsCount == nullptr ||
             BbsTable == nullptr) {
    Status = EFI_INVALID_PARAMETER;
  } else {
    *HddCount = 0;
    *HddInfo = nullptr;
    *BbsCount = Self->EntryCount;
    *BbsTable = Self->Table();
    S.Log().At(Index).Detail = "BbsCount " + std::to_string(Self->EntryCount);
  }
  S.Log().At(Index).Status = Status;
  return Status;
}

namespace {

// Handles are shown by their firmware id and device-path name: their host addresses vary by run.
json EntryJson(Simulator &S, const BBS_TABLE &E, const std::map<std::string, EFI_HANDLE> &Paths) {
  UINT64 Handle = static_cast<UINT64>(E.IBV1) | static_cast<UINT64>(E.IBV2) << 32;
  std::string Shown = Handle == 0 ? "no handle" : "handle " + HexValue(Handle);
  for (const auto &[Name, H] : Paths) {
    if (reinterpret_cast<UINT64>(H) == Handle) {
      Shown = "handle " + std::to_string(S.Fw().HandleId(H)) + " (" + Name + ")";
    }
  }
  return {{"boot_priority", HexValue(E.BootPriority)}, {"bus", HexValue(E.Bus)},
          {"device", HexValue(E.Device)},             {"function", HexValue(E.Function)},
          {"class", HexValue(E.Class)},               {"subclass", HexValue(E.SubClass)},
          {"device_type", HexValue(E.DeviceType)},    {"handle", Shown}};
}

}  // namespace

void LegacyBiosComponent::Report(Simulator &S, json &Report) {
  json Entries = json::array();
  for (UINT16 I = 0; I < EntryCount; ++I) {
    Entries.push_back(EntryJson(S, Table()[I], Handles));
  }
  Report["bbs_table"] = {{"installed", S.Board().Legacy.LegacyBiosPresent}, {"count", EntryCount}, {"entries", Entries}};
}

void LegacyBiosComponent::RenderText(const json &Report, std::ostream &Out) {
  if (!Report.contains("bbs_table")) {
    return;
  }
  const json &T = Report["bbs_table"];
  Out << "\nBBS table at the end of the boot (" << T["count"] << " entries):\n";
  size_t I = 0;
  for (const auto &E : T["entries"]) {
    if (I == 16 && T["entries"].size() > 20) {
      Out << "  ... " << T["entries"].size() - 16 << " more (see --format json)\n";
      break;
    }
    Out << "  [" << I++ << "] type " << E["device_type"].get<std::string>() << " at " << E["bus"].get<std::string>()
        << ":" << E["device"].get<std::string>() << "." << E["function"].get<std::string>() << " class "
        << E["class"].get<std::string>() << "/" << E["subclass"].get<std::string>() << ", priority "
        << E["boot_priority"].get<std::string>() << ", " << E["handle"].get<std::string>() << "\n";
  }
}

}  // namespace sim
