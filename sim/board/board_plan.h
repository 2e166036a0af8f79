// The board plan the models take, made from a board description.
#pragma once

#include "models/board_plan.h"
#include "sim/board/board.h"

namespace sim {

// Throws std::invalid_argument naming the section when the description holds more than a plan can.
models::BoardPlan MakeBoardPlan(const BoardDescription &Board);

}  // namespace sim
