// The text report's PCI lines, from the JSON report's "areas": base address registers and the slot
// table as record -> bridge -> device -> mailbox report.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

namespace sim {

// "BAR0 memory 64-bit prefetchable at 0x40FE000000, BAR2 io at 0xE000"; "no BAR" for none.
std::string BarsText(const nlohmann::json &Bars);

// The slot table section, when the report has one.
void RenderSlotMap(const nlohmann::json &Report, std::ostream &Out);

}  // namespace sim
