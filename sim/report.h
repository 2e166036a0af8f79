// What a boot did, as one JSON document written by the report writer (report/): the verdict first,
// then the board, the entry, the script, the variables, the NVS page, the events and notifications,
// the hook interface, the configuration table, every driver call, the violations and the board's
// areas. The text form is drawn from that document alone.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "report/json_writer.h"
#include "sim/simulator.h"
#include "sim/symbols.h"

namespace sim {

// The report document, as the writer wrote it (keys in the writer's order).
std::string WriteReport(Simulator &S, bool WithTrace);
// The same document parsed, for programs and tests that read it.
nlohmann::json BuildReport(Simulator &S, bool WithTrace);
// The text report, drawn from a report document (the simulator's or any other that has its shape).
std::string RenderTextReport(const nlohmann::json &Report);

// Throws std::logic_error unless Path is a row of the report's description written in the row's
// notation (null where the row allows it); WriteReport checks every value it writes with it.
void CheckReportValue(const char *Path, report::Notation Kind);

// The report document's JSON Schema, generated from its description (report/report_shape.h).
nlohmann::json ReportSchema();

// TPL_CALLBACK for 8, and so on; "TPL n" for a level UEFI does not name.
std::string TplName(uint64_t Tpl);

}  // namespace sim
