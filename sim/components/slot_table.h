// The platform's slot table: PlatformSlotProtocol, an interface record whose pointer at byte 208
// leads to 16-byte slot records, ended by a record of zeros (unless the board leaves it out).
#pragma once

#include <memory>
#include <vector>

#include "driver/devices/slot_inventory.h"
#include "sim/components/component.h"

namespace sim {

class SlotTableModel : public BoardComponent {
 public:
  void Attach(Simulator &S) override;
  void Report(Simulator &S, nlohmann::json &Report) override;

  // Points SlotTable at a new table, as a platform that rebuilt its table would.
  void ReplaceTable(const std::vector<SlotRecordDescription> &Records, bool Terminated = true);

 private:
  PlatformSlotProtocol Interface{};
  std::vector<std::unique_ptr<std::vector<SlotRecord>>> Tables;  // every table stays readable
};

}  // namespace sim
