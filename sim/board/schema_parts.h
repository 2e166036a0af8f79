// The pieces the board file's JSON Schema is made of (sim/board/board_schema.cpp), shared with the
// schema that field tables give (sim/board/field_json.h). Each takes an optional description.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace sim::schema {

using nlohmann::json;

json Described(json Schema, const std::string &Description);
// A JSON integer, or a string of decimal digits or "0x" and hex digits; the reader checks Max.
json Unsigned(uint64_t Max, const std::string &Description = "");
json Boolean(const std::string &Description = "");
json Text(const std::string &Description = "");
json OneOf(const std::vector<std::string> &Values, const std::string &Description = "");
json Nullable(json Schema);
json Location(const std::string &Description);
json HexBytes(const std::string &Description);
json ArrayOf(json Items, const std::string &Description = "", size_t MaxItems = 0);
// An object with exactly these fields, all optional but Required.
json Object(json Properties, const std::string &Description = "", std::vector<std::string> Required = {});
// An object whose keys are numbers (as Unsigned's strings) and whose values all follow Values.
json NumberKeyed(json Values, const std::string &Description);
json Status(const std::string &Description, bool ErrorsOnly);
json Tpl(const std::string &Description);

}  // namespace sim::schema
