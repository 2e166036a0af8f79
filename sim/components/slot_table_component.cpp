#include "sim/components/slot_table_component.h"

#include "sim/efi_names.h"
#include "sim/pci_text.h"
#include "sim/simulator.h"

namespace sim {

void SlotTableComponent::Attach(Simulator &S) {
  Model = &S.Models().Slots;
  (void)Model->Install(S.Plan().Slots);
}

void SlotTableComponent::ReplaceTable(const std::vector<SlotRecordDescription> &Records, bool Terminated) {
  std::vector<SlotRecord> Table;
  for (const auto &R : Records) {
    SlotRecord Rec{};
    Rec.EntryTag = R.EntryTag;
    Rec.BridgeBus = R.BridgeBus;
    Rec.BridgeDevice = R.BridgeDevice;
    Rec.BridgeFunction = R.BridgeFunction;
    Rec.SlotNumber = R.SlotNumber;
    Table.push_back(Rec);
  }
  (void)Model->ReplaceTable(Table.data(), Table.size(), Terminated);
}

void SlotTableComponent::Report(Simulator &S, nlohmann::json &Out) {
  nlohmann::json Records = nlohmann::json::array();
  for (size_t I = 0; I < Model->RecordCount() && I < 64; ++I) {
    const SlotRecord &R = Model->Table()[I];
    Records.push_back({{"entry_tag", HexValue(R.EntryTag)},
                       {"bridge", FormatLocation({R.BridgeBus, R.BridgeDevice, R.BridgeFunction})},
                       {"slot_number", R.SlotNumber}});
  }
  Out["slot_table"] = {{"records", Records}, {"record_count", Model->RecordCount()}};
}

void SlotTableComponent::RenderText(const nlohmann::json &Report, std::ostream &Out) { RenderSlotMap(Report, Out); }

}  // namespace sim
