// The BBS table as the legacy hooks take it: the legacy BIOS protocol and the legacy services
// located, in that order, then the table from GetBbsInfo.
#pragma once

#include "driver/legacy/legacy_services.h"
#include "driver/platform/legacy_bios_protocol.h"

struct BbsTableView {
  LegacyServicesProtocol *Services;
  BBS_TABLE *Table;
  UINT16 Count;
};

// Fills View and returns true; false (with nothing else done) when either interface is missing or
// GetBbsInfo fails. HddCount and HddInfo are received and not used.
[[nodiscard]] bool LocateBbsTable(BbsTableView *View);
