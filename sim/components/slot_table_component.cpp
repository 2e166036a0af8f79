#include "sim/components/slot_table_component.h"

#include "sim/efi_names.h"
#include "sim/simulator.h"

namespace sim {

void SlotTableComponent::Attach(Simulator &S) {
  Model = &S.Models().Slots;
  (void)Model->Install(S.Plan().Slots);
}

void SlotTableComponent::ReplaceTable(const std::vector<SlotRecordDescription> &Records, bool Terminated) {
  std::vector<SlotRecord> Table;
  for (const auto &R : Records) {
    Table.push_back(SlotRecordOf(R));
  }
  (void)Model->ReplaceTable(Table.data(), Table.size(), Terminated);
}

}  // namespace sim
