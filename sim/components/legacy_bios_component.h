// The legacy BIOS's part of the simulated board: the model (models/legacy_bios.h) serves
// GetBbsInfo over the board's BBS table and installs the device paths; this component reports the
// table as it is at the end.
#pragma once

#include "models/legacy_bios.h"
#include "sim/components/component.h"
#include "sim/components/legacy_board.h"

namespace sim {

class LegacyBiosComponent : public BoardComponent {
 public:
  void Attach(Simulator &S) override;

  BBS_TABLE *Table() const { return Model->Table(); }
  UINT16 Count() const { return Model->Count(); }

 private:
  models::LegacyBios *Model = nullptr;
};

// A BBS table entry laid out from its description (handles already resolved).
BBS_TABLE MakeBbsEntry(const BbsEntryDescription &D, UINT64 Handle);

}  // namespace sim
