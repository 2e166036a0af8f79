// boardsim plan BOARD.json OUT: writes the board's plan file (models/plan_file.h), the plan the
// simulator boots the board with, for the run inside real firmware.
#include <memory>
#include <span>

#include "sim/board/board_plan.h"
#include "tools/boardsim/board_input.h"
#include "tools/boardsim/commands.h"
#include "tools/cli/failure.h"
#include "tools/cli/files.h"

namespace {

struct PlanArguments {
  std::string BoardPath;
  std::string OutPath;
  bool Force = false;
};

int WritePlan(const PlanArguments &A) {
  cli::OutputRules Rules{.Force = A.Force, .BinaryData = true, .Inputs = {A.BoardPath}};
  cli::CheckOutput(A.OutPath, Rules);
  sim::BoardDescription Board = LoadBoard(A.BoardPath);
  std::vector<uint8_t> File;
  try {
    File = sim::PlanFileOf(sim::MakeBoardPlan(Board)->Plan);
  } catch (const std::invalid_argument &E) {
    throw cli::Refused(BoardName(A.BoardPath) + ": the board does not fit a plan: " + E.what());
  }
  cli::WriteOutput(A.OutPath, File, Rules);
  return cli::ExitOk;
}

}  // namespace

void AddPlanCommand(cli::Program &Program) {
  auto A = std::make_shared<PlanArguments>();
  CLI::App &C = Program.AddCommand(Program.Root(), "plan",
                                   "Write the board's plan, as the simulator boots it, for the real-firmware run.",
                                   [A] { return WritePlan(*A); });
  // Required: the reference board's plan is built into the harness, so a plan is made for a board file.
  C.add_option("BOARD.json", A->BoardPath, "Board file (JSON); - reads standard input")->required()->type_name("");
  C.add_option("OUT", A->OutPath, "The plan file to write (- for standard output)")->required()->type_name("");
  C.add_flag("-f,--force", A->Force, "Replace an existing file");
}
