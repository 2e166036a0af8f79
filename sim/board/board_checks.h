// Checks made once a whole board file has been read, across sections: no device window of the
// board overlaps RAM or another window (the address map decodes the first region that matches, so
// an overlap would hide the device). References to PCI functions are checked where they are read.
#pragma once

#include "sim/board/board.h"

namespace sim {

// Throws BoardFileError naming the field at fault.
void CheckBoardAcrossSections(const BoardDescription &Board);

}  // namespace sim
