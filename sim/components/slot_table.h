// The platform's slot table: PlatformSlotProtocol, an interface record whose pointer at byte 208
// leads to 16-byte slot records, ended by a record of zeros (unless the board leaves it out). Each
// table lies flush against a guard page, so a walk past its last record faults.
#pragma once

#include <vector>

#include "driver/devices/slot_inventory.h"
#include "sim/components/component.h"
#include "sim/components/guarded_buffer.h"

namespace sim {

class SlotTableModel : public BoardComponent {
 public:
  void Attach(Simulator &S) override;
  void Report(Simulator &S, nlohmann::json &Report) override;
  void RenderText(const nlohmann::json &Report, std::ostream &Out) override;

  // Points SlotTable at a new table, as a platform that rebuilt its table would.
  void ReplaceTable(const std::vector<SlotRecordDescription> &Records, bool Terminated = true);

 private:
  struct Table {
    GuardedBuffer Memory;
    size_t Count;
    const SlotRecord *Records() const { return reinterpret_cast<const SlotRecord *>(Memory.Data()); }
  };
  PlatformSlotProtocol Interface{};
  std::vector<Table> Tables;  // every table stays readable
};

}  // namespace sim
