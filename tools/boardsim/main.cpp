// boardsim: boots the driver on a simulated board and reports what it did.
//   boardsim run [BOARD.json] [--format text|json] [--trace] [--dump-fseg OUT.bin] [--dump-dsdt OUT.aml]
//   boardsim sweep [BOARD.json]  fails every call of the boot in turn and checks each boot
//   boardsim board [BOARD.json]  prints the built-in reference board, or BOARD.json as boardsim reads
//                                it (every default filled in), as a board file
//   boardsim plan BOARD.json OUT  writes the board's plan file, which the real-firmware run boots with
//   boardsim dsdt patch|find  the driver's DSDT region patch on an AML file (dsdt_command.cpp)
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "sim/board/board_file.h"
#include "sim/board/board_plan.h"
#include "sim/report.h"
#include "sim/simulator.h"
#include "tools/boardsim/commands.h"
#include "tools/boardsim/dsdt_command.h"

namespace {

int Usage() {
  std::cerr << "usage: boardsim run [BOARD.json] [--format text|json] [--trace] [--dump-fseg OUT.bin]\n"
               "                    [--dump-dsdt OUT.aml]\n"
               "       boardsim sweep [BOARD.json]\n"
               "       boardsim board [BOARD.json]\n"
               "       boardsim plan BOARD.json OUT\n"
               "       boardsim dsdt patch IN.aml OUT.aml --address ADDRESS\n"
               "       boardsim dsdt find IN.aml\n";
  return 2;
}

// Writes the F segment as the boot left it: 64 KiB, index 0 = 0xF0000.
bool DumpFSegment(sim::Simulator &S, const std::string &Path) {
  std::ofstream Out(Path, std::ios::binary);
  Out.write(reinterpret_cast<const char *>(S.Memory().Ram(sim::FSegmentBase)), sim::FSegmentSize);
  if (!Out) {
    std::cerr << "boardsim: cannot write " << Path << "\n";
    return false;
  }
  return true;
}

int Run(int Argc, char **Argv) {
  std::string BoardPath;
  std::string Format = "text";
  bool WithTrace = false;
  std::string FSegmentDump;
  std::string DsdtDump;
  for (int I = 2; I < Argc; ++I) {
    std::string A = Argv[I];
    if (A == "--trace") {
      WithTrace = true;
    } else if (A == "--dump-fseg" && I + 1 < Argc) {
      FSegmentDump = Argv[++I];
    } else if (A == "--dump-dsdt" && I + 1 < Argc) {
      DsdtDump = Argv[++I];
    } else if (A == "--format" && I + 1 < Argc) {
      Format = Argv[++I];
      if (Format != "text" && Format != "json") {
        std::cerr << "boardsim: --format must be text or json\n";
        return 2;
      }
    } else if (!A.empty() && A[0] != '-' && BoardPath.empty()) {
      BoardPath = A;
    } else {
      return Usage();
    }
  }
  sim::BoardDescription Board;
  try {
    Board = BoardPath.empty() ? sim::ReferenceBoard() : sim::LoadBoardFile(BoardPath);
  } catch (const sim::BoardFileError &E) {
    std::cerr << "boardsim: board refused: " << E.what() << "\n";
    return 1;
  }
  std::unique_ptr<sim::Simulator> Machine;
  try {
    Machine = std::make_unique<sim::Simulator>(Board);
  } catch (const std::exception &E) {
    std::cerr << "boardsim: the board cannot be simulated: " << E.what() << "\n";
    return 1;
  }
  sim::Simulator &S = *Machine;
  S.Boot();
  if (!FSegmentDump.empty() && !DumpFSegment(S, FSegmentDump)) {
    return 2;
  }
  if (!DsdtDump.empty() && !DumpDsdt(S, DsdtDump)) {
    return 2;
  }
  nlohmann::json Report = sim::BuildReport(S, WithTrace);
  if (Format == "json") {
    std::cout << Report.dump(2) << "\n";
  } else {
    std::cout << sim::RenderTextReport(S, Report);
  }
  // A boot with unexpected invariant violations is a failed boot.
  for (const auto &V : S.Fw().Violations) {
    if (!V.CausedByFault) {
      return 3;
    }
  }
  return 0;
}

// Writes the plan the simulator would boot BOARD.json with.
int Plan(const std::string &BoardPath, const std::string &OutPath) {
  std::vector<uint8_t> File;
  try {
    sim::BoardDescription Board = sim::LoadBoardFile(BoardPath);
    File = sim::PlanFileOf(sim::MakeBoardPlan(Board)->Plan);
  } catch (const sim::BoardFileError &E) {
    std::cerr << "boardsim: board refused: " << E.what() << "\n";
    return 1;
  } catch (const std::invalid_argument &E) {
    std::cerr << "boardsim: the board does not fit a plan: " << E.what() << "\n";
    return 1;
  }
  std::ofstream Out(OutPath, std::ios::binary);
  Out.write(reinterpret_cast<const char *>(File.data()), static_cast<std::streamsize>(File.size()));
  if (!Out) {
    std::cerr << "boardsim: cannot write " << OutPath << "\n";
    return 2;
  }
  return 0;
}

}  // namespace

int main(int Argc, char **Argv) {
  if (Argc < 2) {
    return Usage();
  }
  std::string Command = Argv[1];
  if (Command == "run") {
    return Run(Argc, Argv);
  }
  if (Command == "sweep") {
    return RunSweepCommand(Argc, Argv);
  }
  if (Command == "plan" && Argc == 4) {
    return Plan(Argv[2], Argv[3]);
  }
  if (Command == "dsdt") {
    return RunDsdtCommand(Argc, Argv);
  }
  if (Command == "board" && (Argc == 2 || Argc == 3)) {
    try {
      std::cout << sim::WriteBoardFile(Argc == 2 ? sim::ReferenceBoard() : sim::LoadBoardFile(Argv[2]));
    } catch (const sim::BoardFileError &E) {
      std::cerr << "boardsim: board refused: " << E.what() << "\n";
      return 1;
    }
    return 0;
  }
  return Usage();
}
