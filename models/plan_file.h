// The board plan as one file, for the run inside real firmware: a header, the plan's records with
// each pointer replaced by an offset into the bytes that follow them, and those bytes (the F
// segment's image, the DSDT, device paths, BBS entries, slot records, Setup, steps, faults), laid
// out in the order of the plan's field table (models/board_plan.h). The
// simulator writes it (boardsim plan) and reads every plan back through it, so both sides take
// the board through the same reader.
#pragma once

#include "models/board_plan.h"

namespace models {

// Writes Plan into Out when Capacity is enough; returns the file's size either way.
UINTN WritePlanFile(const BoardPlan &Plan, UINT8 *Out, UINTN Capacity);

// Checks File (magic, version, record size, and every field as the plan's field tables describe
// it: flags, names, ranges, counts against capacities, texts, offsets and lengths) and fills *Plan
// with pointers into File, which must stay as it is while the plan is used. False, with *Error
// saying what is wrong, for a file this reader cannot take.
bool ReadPlanFile(UINT8 *File, UINTN Size, BoardPlan *Plan, const char **Error);

}  // namespace models
