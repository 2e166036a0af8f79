// The board file's JSON Schema (draft 2020-12), for editors that complete and check board files
// ("$schema": "board.schema.json"; boards/board.schema.json is this text). It states every field,
// its type, its forms and its range as the readers take them; what needs the whole board (a
// reference to a PCI function, overlapping windows) only the reader checks.
#pragma once

#include <nlohmann/json.hpp>

namespace sim {

nlohmann::json BoardFileSchema();

}  // namespace sim
