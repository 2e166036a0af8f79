// The slot table's part of the simulated board: the model (models/slot_table.h) lays out the
// table and installs PlatformSlotProtocol; this component reports the table as it is at the end.
#pragma once

#include <vector>

#include "models/slot_table.h"
#include "sim/components/component.h"

namespace sim {

class SlotTableComponent : public BoardComponent {
 public:
  void Attach(Simulator &S) override;

  // Points SlotTable at a new table, as a platform that rebuilt its table would.
  void ReplaceTable(const std::vector<SlotRecordDescription> &Records, bool Terminated = true);

 private:
  models::SlotTable *Model = nullptr;
};

}  // namespace sim
