// PCI functions in the report: locations as bus:dev.fn in hex, base address registers decoded, and
// the slot table as record -> bridge -> device -> mailbox reports.
#pragma once

#include "report/json_writer.h"
#include "report/observed_areas.h"

namespace report {

// bus:dev.fn as lspci writes it, in hex digits without 0x: 00:1F.2 (a wider field, such as a
// placeholder's FF function or a 32-bit BBS bus, takes the digits it needs).
VOID AppendLocation(JsonWriter &J, UINT64 Bus, UINT64 Device, UINT64 Function);

// The base address registers of a type 0 header, each {"bar", "space", "width", "prefetchable",
// "address"}: a 64-bit memory BAR takes the next register (when there is one) as its high half and
// stands for both; a register holding 0 (not implemented, or given no address) is left out.
VOID WriteBars(JsonWriter &J, const char *Key, const UINT32 *Bars, UINTN Count);

// "slots": one object per record; "mailbox_reports" in each and "mailbox_reports_for_the_whole_table"
// beside it, the places of the reports in "mailbox"."reports", when the side tells which record
// each report was for.
VOID WriteSlots(JsonWriter &J, const ObservedDevices &D);

}  // namespace report
