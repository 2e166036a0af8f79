// boardsim sweep [BOARD.json] [--verbose]: fails every call of a boot in turn and checks each boot.
#include "tools/boardsim/commands.h"

#include <cstdio>
#include <iostream>

#include "sim/board/board_file.h"
#include "sim/efi_names.h"
#include "sim/sweep/fault_sweep.h"

int RunSweepCommand(int Argc, char **Argv) {
  std::string BoardPath;
  bool Verbose = false;
  for (int I = 2; I < Argc; ++I) {
    std::string A = Argv[I];
    if (A == "--verbose") {
      Verbose = true;
    } else if (BoardPath.empty() && !A.empty() && A[0] != '-') {
      BoardPath = A;
    } else {
      std::cerr << "usage: boardsim sweep [BOARD.json] [--verbose]\n";
      return 2;
    }
  }
  sim::BoardDescription Board;
  try {
    Board = BoardPath.empty() ? sim::ReferenceBoard() : sim::LoadBoardFile(BoardPath);
  } catch (const sim::BoardFileError &E) {
    std::cerr << "boardsim: board refused: " << E.what() << "\n";
    return 1;
  }
  sim::SweepSummary S;
  try {
    S = sim::RunFaultSweep(Board);
  } catch (const std::exception &E) {
    std::cerr << "boardsim: the board cannot be simulated: " << E.what() << "\n";
    return 1;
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
  (void)Verbose;
  return S.Failures.empty() ? 0 : 1;
}
