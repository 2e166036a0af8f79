// The board file's "legacy" section (sim/components/legacy_board.h describes what it holds).
#pragma once

#include "sim/components/component.h"

namespace sim {

BoardSection LegacyBoardSection();

}  // namespace sim
