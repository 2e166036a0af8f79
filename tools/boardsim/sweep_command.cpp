// boardsim sweep [BOARD.json] [--verbose]: fails every call of a boot in turn and checks each
// boot; exits 3 when any boot has problems.
#include <cstdio>
#include <memory>

#include "sim/efi_names.h"
#include "sim/sweep/fault_sweep.h"
#include "tools/boardsim/board_input.h"
#include "tools/boardsim/commands.h"
#include "tools/cli/failure.h"

namespace {

struct SweepArguments {
  std::string BoardPath;
  bool Verbose = false;
};

int Sweep(const SweepArguments &A) {
  sim::BoardDescription Board = LoadBoard(A.BoardPath);
  sim::SweepSummary S;
  try {
    S = sim::RunFaultSweep(Board);
  } catch (const std::exception &E) {
    throw cli::Refused(BoardName(A.BoardPath) + ": the board cannot be simulated: " + E.what());
  }
  std::printf("fault sweep of board %s\n", Board.Name.c_str());
  std::printf("  %-28s %u\n  %-28s %u\n  %-28s %u\n  %-28s %zu\n  %-28s %.2f s\n", "calls failed", S.CallsFailed,
              "boots run", S.BootsRun, "unexpected violations", S.Violations, "boots with problems",
              S.Failures.size(), "wall time", S.WallSeconds);
  for (const auto &F : S.Failures) {
    std::printf("\nFAILED: %s call %u with %s (in %s)\n", F.Case.Service.c_str(), F.Case.Call,
                sim::StatusName(F.Case.Status).c_str(), F.Case.Context.c_str());
    for (const auto &P : F.Problems) {
      std::printf("  - %s\n", P.c_str());
    }
    std::printf("  trace:\n");
    for (const auto &T : F.Trace) {
      std::printf("    %s\n", T.c_str());
    }
  }
  if (A.Verbose) {
    for (const auto &U : S.Uncovered) {
      std::printf("no expected outcome for %s (in %s, %s)\n", U.Service.c_str(), U.Context.c_str(),
                  sim::GuidName(U.Guid).c_str());
    }
  }
  return S.Failures.empty() ? cli::ExitOk : cli::ExitInvariantBroken;
}

}  // namespace

void AddSweepCommand(cli::Program &Program) {
  // Shared with the handler, which runs after this function has returned.
  auto A = std::make_shared<SweepArguments>();
  CLI::App &C = Program.AddCommand(Program.Root(), "sweep", "Fail every call of the boot in turn and check each boot.",
                                   [A] { return Sweep(*A); });
  C.add_option("BOARD.json", A->BoardPath, BoardArgumentHelp)->type_name("");
  C.add_flag("--verbose", A->Verbose, "Also list the failed calls that have no expected outcome");
}
