// Checks made once a whole board file has been read, across sections: every PCI location an entry
// refers to names a function the board has (also where the reference board's defaults stand), and
// no device window of the board overlaps RAM or another window.
#pragma once

#include "sim/board/board.h"

namespace sim {

// Throws BoardFileError naming the field at fault.
void CheckBoardAcrossSections(const BoardDescription &Board);

}  // namespace sim
