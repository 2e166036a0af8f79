// boardsim board [BOARD.json]: prints the built-in reference board, or BOARD.json as boardsim
// reads it (every default filled in), as a board file.
#include <iostream>
#include <memory>

#include "sim/board/board_file.h"
#include "tools/boardsim/board_input.h"
#include "tools/boardsim/commands.h"

void AddBoardCommand(cli::Program &Program) {
  auto BoardPath = std::make_shared<std::string>();
  CLI::App &C = Program.AddCommand(Program.Root(), "board",
                                   "Print the board as boardsim reads it, every default filled in, as a board file.",
                                   [BoardPath] {
                                     std::cout << sim::WriteBoardFile(LoadBoard(*BoardPath));
                                     return cli::ExitOk;
                                   });
  C.add_option("BOARD.json", *BoardPath, BoardArgumentHelp)->type_name("");
}
