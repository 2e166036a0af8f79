// The board plan the models take, made from a board description, with the bytes its pointers
// lead to (the F segment's initial image, the device paths, the BBS entries).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "models/board_plan.h"
#include "sim/board/board.h"

namespace sim {

struct HeldBoardPlan {
  models::BoardPlan Plan{};
  std::vector<uint8_t> FSegment;
  std::vector<std::string> PathNames;
  std::vector<models::DevicePathPlan> Paths;
  std::vector<models::BbsEntryPlan> Bbs;
  std::vector<SlotRecord> Slots;
  std::vector<models::ScriptStepPlan> Steps;
  std::vector<models::FaultRulePlan> Faults;
};

// Throws std::invalid_argument naming the section when the description holds more than a plan
// can. The plan's pointers also lead into Board, which must outlive it.
std::unique_ptr<HeldBoardPlan> MakeBoardPlan(const BoardDescription &Board);

// The plan as its file (models/plan_file.h).
std::vector<uint8_t> PlanFileOf(const models::BoardPlan &Plan);

}  // namespace sim
