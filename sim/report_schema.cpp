// The report document's JSON Schema (draft 2020-12), generated from the description the writer is
// checked against (report/report_shape.h): every object closed to keys it does not describe, every
// notation a pattern, null only where the description allows it.
#include "sim/report.h"

#include <string>

#include "report/report_shape.h"

namespace sim {

using nlohmann::json;

namespace {

// A row's path without its last step: the parent whose property (or items) the row is.
std::string Parent(const std::string &Path) {
  if (Path.size() >= 2 && Path.compare(Path.size() - 2, 2, "[]") == 0) return Path.substr(0, Path.size() - 2);
  size_t Dot = Path.rfind('.');
  return Dot == std::string::npos ? "" : Path.substr(0, Dot);
}

json Leaf(report::Notation Kind) {
  using report::Notation;
  auto Pattern = [](const char *P) { return json{{"type", "string"}, {"pattern", P}}; };
  switch (Kind) {
    case Notation::Number: return {{"type", "integer"}};
    case Notation::Bool: return {{"type", "boolean"}};
    case Notation::Hex: return Pattern("^0x[0-9A-F]+$");
    case Notation::ClassCode: return Pattern("^0x[0-9A-F]{6}$");
    case Notation::Bytes: return Pattern("^([0-9a-f]{2})*$");
    case Notation::Location: return Pattern("^[0-9A-F]{2,}:[0-9A-F]{2,}\\.[0-9A-F]+$");
    case Notation::Status: return Pattern("^(EFI_[A-Z_]+|0x[0-9A-F]+)$");
    case Notation::Guid: return Pattern("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    case Notation::Object: return {{"type", "object"}, {"properties", json::object()}, {"additionalProperties", false}};
    case Notation::Array: return {{"type", "array"}};
    case Notation::Null: return {{"type", "null"}};
    case Notation::Text: break;
  }
  return {{"type", "string"}};
}

// The schema of the row at Path with its children below it.
json Node(const std::string &Path) {
  const report::ReportField *F = Path.empty() ? nullptr : report::FindReportField(Path.c_str());
  json S = F == nullptr ? Leaf(report::Notation::Object) : Leaf(F->Kind);
  if (F != nullptr && F->Description[0] != '\0') S["description"] = F->Description;
  json Required = json::array();
  for (size_t I = 0; I < report::ReportFieldCount; ++I) {
    const report::ReportField &C = report::ReportFields[I];
    std::string Child = C.Path;
    if (Parent(Child) != Path || Child == Path) continue;
    if (Child.size() >= 2 && Child.compare(Child.size() - 2, 2, "[]") == 0) {
      S["items"] = Node(Child);
      continue;
    }
    std::string Key = Path.empty() ? Child : Child.substr(Path.size() + 1);
    S["properties"][Key] = Node(Child);
    if ((C.Absence & report::Optional) == 0) Required.push_back(Key);
  }
  if (S.contains("properties") && !Required.empty()) S["required"] = Required;
  if (F != nullptr && (F->Absence & report::Nullable) != 0) S["type"] = json::array({S["type"], "null"});
  return S;
}

}  // namespace

json ReportSchema() {
  json S = Node("");
  S["$schema"] = "https://json-schema.org/draft/2020-12/schema";
  S["title"] = "boot report";
  S["description"] =
      "What one boot of the driver did, as boardsim run --format json writes it (the verdict first); the text "
      "report is drawn from it. Generated from report/report_shape.cpp: boardsim schema --report.";
  return S;
}

}  // namespace sim
