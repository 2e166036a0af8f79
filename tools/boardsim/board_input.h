// The board a boardsim command runs on: the built-in reference board, or a board file read with
// the checks of tools/cli/files.h ("-" is standard input) and parsed by sim/board/board_file.h.
#pragma once

#include <string>

#include "sim/board/board.h"

// The reference board when Path is empty. A file that cannot be read is an I/O error, a board
// file that is refused (cli::ExitRefused) is named with its JSON path.
sim::BoardDescription LoadBoard(const std::string &Path);

// The board as a message names it: the file, "standard input" or "the reference board".
std::string BoardName(const std::string &Path);

// The help text of the BOARD.json argument.
inline constexpr char BoardArgumentHelp[] =
    "Board file (JSON); - reads standard input; without it, the built-in reference board";
