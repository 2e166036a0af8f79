// The report document's description: every value the writer may write, by its path, with its
// notation, whether it may be left out or be null, and what it means. The host simulator checks
// each value it writes against it, and the report's JSON Schema is generated from it, so a key
// added to the writer is one row here, or every report written fails.
#pragma once

#include "report/json_writer.h"

namespace report {

// How a row's value may be absent.
constexpr UINT8 Always = 0;    // written in every instance of its parent
constexpr UINT8 Optional = 1;  // left out where the side does not know it or the part is absent
constexpr UINT8 Nullable = 2;  // null where what it names is absent

struct ReportField {
  const char *Path;  // keys joined by '.', "[]" for an array's items: "areas.legacy.bbs_table[].handle"
  Notation Kind;
  UINT8 Absence;
  const char *Description;  // empty where the key's name says it
};

extern const ReportField ReportFields[];
extern const UINTN ReportFieldCount;

// The row of Path, or null.
const ReportField *FindReportField(const char *Path);

}  // namespace report
