// boardsim run [BOARD.json] [--format text|json] [--trace] [--dump-fseg OUT] [--dump-dsdt OUT] [--timeline OUT]:
// boots the driver on the board and prints what it did. A boot with invariant violations that no
// injected fault explains exits 3; a dump that cannot be written fails the run before the report.
#include <iostream>
#include <memory>
#include <span>

#include "sim/report.h"
#include "sim/simulator.h"
#include "tools/boardsim/board_input.h"
#include "tools/boardsim/commands.h"
#include "tools/boardsim/dsdt_command.h"
#include "tools/cli/failure.h"
#include "tools/cli/files.h"

namespace {

struct RunArguments {
  std::string BoardPath;
  std::string Format = "text";
  bool WithTrace = false;
  std::string FSegmentDump;
  std::string DsdtDump;
  std::string Timeline;
  bool Force = false;
};

cli::OutputRules DumpRules(const RunArguments &A) {
  return cli::OutputRules{.Force = A.Force, .BinaryData = true, .Inputs = {A.BoardPath}};
}

cli::OutputRules TimelineRules(const RunArguments &A) {
  return cli::OutputRules{.Force = A.Force, .BinaryData = false, .Inputs = {A.BoardPath}};
}

int Run(const RunArguments &A) {
  // Outputs are checked before the boot, so that a refused one costs nothing.
  for (const std::string *Dump : {&A.FSegmentDump, &A.DsdtDump}) {
    if (!Dump->empty()) {
      cli::CheckOutput(*Dump, DumpRules(A));
    }
  }
  if (!A.Timeline.empty()) {
    cli::CheckOutput(A.Timeline, TimelineRules(A));
  }
  sim::BoardDescription Board = LoadBoard(A.BoardPath);
  std::unique_ptr<sim::Simulator> Machine;
  try {
    Machine = std::make_unique<sim::Simulator>(Board);
  } catch (const std::exception &E) {
    throw cli::Refused(BoardName(A.BoardPath) + ": the board cannot be simulated: " + E.what());
  }
  sim::Simulator &S = *Machine;
  S.Boot();
  if (!A.FSegmentDump.empty()) {
    // The F segment as the boot left it: 64 KiB, index 0 = 0xF0000.
    cli::WriteOutput(A.FSegmentDump, std::span<const uint8_t>(S.Memory().Ram(sim::FSegmentBase), sim::FSegmentSize),
                     DumpRules(A));
  }
  if (!A.DsdtDump.empty()) {
    cli::WriteOutput(A.DsdtDump, BootedDsdt(S), DumpRules(A));
  }
  std::string Document = sim::WriteReport(S, A.WithTrace);
  if (!A.Timeline.empty()) {
    // The picture always has the trace's hardware accesses, whether or not the report shows them.
    WriteTimeline(A.Timeline, nlohmann::json::parse(A.WithTrace ? Document : sim::WriteReport(S, true)),
                  TimelineRules(A));
  }
  if (A.Format == "json") {
    // Indented, in the writer's order: the verdict first.
    std::cout << nlohmann::ordered_json::parse(Document).dump(2) << "\n";
  } else {
    std::cout << sim::RenderTextReport(nlohmann::json::parse(Document));
  }
  for (const auto &V : S.Fw().Violations) {
    if (!V.CausedByFault) {
      return cli::ExitInvariantBroken;
    }
  }
  return cli::ExitOk;
}

}  // namespace

void AddRunCommand(cli::Program &Program) {
  auto A = std::make_shared<RunArguments>();
  CLI::App &C = Program.AddCommand(Program.Root(), "run", "Boot the driver on the board and report what it did.",
                                   [A] { return Run(*A); });
  C.add_option("BOARD.json", A->BoardPath, BoardArgumentHelp)->type_name("");
  C.add_option("--format", A->Format, "Report as text (the default) or json")
      ->check(CLI::IsMember({"text", "json"}).description(""))  // the type name lists them
      ->type_name("text|json");
  C.add_flag("--trace", A->WithTrace, "Add every call and hardware access to the report");
  C.add_option("--dump-fseg", A->FSegmentDump, "Write the F segment as the boot left it (64 KiB) to OUT")
      ->type_name("OUT");
  C.add_option("--dump-dsdt", A->DsdtDump, "Write the DSDT as the boot left it to OUT")->type_name("OUT");
  C.add_option("--timeline", A->Timeline, "Draw the boot as an SVG timeline into OUT")->type_name("OUT");
  C.add_flag("-f,--force", A->Force, "Replace existing dump and timeline files");
}
