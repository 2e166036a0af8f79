// The board file's "devices" section: read into BoardDescription::Devices and written back.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "sim/board/board.h"

namespace sim {

void ReadDevicesSection(const nlohmann::json &Value, const std::string &Path, BoardDescription &Board);
void WriteDevicesSection(const BoardDescription &Board, nlohmann::json &Root);

}  // namespace sim
