// boardsim schema: prints the board file's JSON Schema, for editors ("$schema" in a board file).
#include <iostream>

#include "sim/board/board_schema.h"
#include "tools/boardsim/commands.h"

void AddSchemaCommand(cli::Program &Program) {
  Program.AddCommand(Program.Root(), "schema",
                     "Print the JSON Schema of board files, which editors use to complete and check them.", [] {
                       std::cout << sim::BoardFileSchema().dump(2) << "\n";
                       return cli::ExitOk;
                     });
}
