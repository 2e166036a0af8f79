// Checks made once a whole board file has been read, across sections: no device window of the
// board overlaps RAM or another window (the address map decodes the first region that matches, so
// an overlap would hide the device), and every PCI function that a device model or the reference
// board's BBS table refers to is a function of the board, the reference board's entries that the
// file keeps included (its own "pci" list replaces the reference board's whole).
#pragma once

#include <nlohmann/json.hpp>

#include "sim/board/board.h"

namespace sim {

// Throws BoardFileError naming the field at fault. Root is the file as parsed, which tells a list
// the file gives from one kept from the reference board.
void CheckBoardAcrossSections(const BoardDescription &Board, const nlohmann::json &Root);

}  // namespace sim
