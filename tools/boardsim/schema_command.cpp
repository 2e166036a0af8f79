// boardsim schema [--report]: prints the board file's JSON Schema, for editors ("$schema" in a board
// file), or with --report the schema of the report that boardsim run --format json writes.
#include <iostream>
#include <memory>

#include "sim/board/board_schema.h"
#include "sim/report.h"
#include "tools/boardsim/commands.h"

void AddSchemaCommand(cli::Program &Program) {
  auto Report = std::make_shared<bool>(false);
  CLI::App &C = Program.AddCommand(
      Program.Root(), "schema", "Print the JSON Schema of board files, which editors use to complete and check them.",
      [Report] {
        std::cout << (*Report ? sim::ReportSchema() : sim::BoardFileSchema()).dump(2) << "\n";
        return cli::ExitOk;
      });
  C.add_flag("--report", *Report, "Print the schema of the JSON report (boardsim run --format json) instead");
}
