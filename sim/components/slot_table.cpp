// Builds the board's slot table in memory and installs PlatformSlotProtocol at attach time.
#include "sim/components/slot_table.h"

#include "sim/efi_names.h"
#include "sim/pci_text.h"
#include "sim/simulator.h"

namespace sim {

void SlotTableModel::Attach(Simulator &S) {
  const SlotTableDescription &D = S.Board().Devices.Slots;
  ReplaceTable(D.Records, D.Terminated);
  if (D.NullTable) {
    Interface.SlotTable = nullptr;
  }
  if (!D.Present) {
    return;
  }
  EFI_HANDLE H = nullptr;
  (void)S.Fw().InstallProtocolInterface(&H, PlatformSlotProtocolGuid, D.NullInterface ? nullptr : &Interface);
}

void SlotTableModel::ReplaceTable(const std::vector<SlotRecordDescription> &Records, bool Terminated) {
  std::vector<SlotRecord> Built;
  for (const auto &R : Records) {
    SlotRecord Rec{};
    Rec.EntryTag = R.EntryTag;
    Rec.BridgeBus = R.BridgeBus;
    Rec.BridgeDevice = R.BridgeDevice;
    Rec.BridgeFunction = R.BridgeFunction;
    Rec.SlotNumber = R.SlotNumber;
    Built.push_back(Rec);
  }
  if (Terminated || Built.empty()) {
    Built.push_back(SlotRecord{});
  }
  const auto *Bytes = reinterpret_cast<const uint8_t *>(Built.data());
  Tables.push_back({GuardedBuffer({Bytes, Bytes + Built.size() * sizeof(SlotRecord)}), Built.size()});
  Interface.SlotTable = reinterpret_cast<SlotRecord *>(Tables.back().Memory.Data());
}

void SlotTableModel::Report(Simulator &S, nlohmann::json &Out) {
  nlohmann::json Records = nlohmann::json::array();
  const Table &Current = Tables.back();
  for (size_t I = 0; I < Current.Count && I < 64; ++I) {
    const SlotRecord &R = Current.Records()[I];
    Records.push_back({{"entry_tag", HexValue(R.EntryTag)},
                       {"bridge", FormatLocation({R.BridgeBus, R.BridgeDevice, R.BridgeFunction})},
                       {"slot_number", R.SlotNumber},
                       {"slot_group_code", SlotGroupCode(R.SlotNumber)}});
  }
  Out["slot_table"] = {{"records", Records}, {"record_count", Current.Count}};
}

void SlotTableModel::RenderText(const nlohmann::json &Report, std::ostream &Out) { RenderSlotMap(Report, Out); }

}  // namespace sim
