// boardsim timeline REPORT.json OUT.svg: the boot timeline of a report already written, by
// `boardsim run --format json` or by the real-firmware harness (the same format).
#include <iostream>
#include <memory>
#include <span>

#include "tools/boardsim/commands.h"
#include "tools/boardsim/timeline.h"
#include "tools/cli/failure.h"
#include "tools/cli/files.h"

namespace {

// 256 MiB, or 268435456 bytes. ReadInput refuses a larger regular file by its size, before reading
// any of it, and gives up on a pipe once the bytes received pass the limit.
constexpr uint64_t MaxReportFile = 256ull << 20;

struct TimelineArguments {
  std::string ReportPath;
  std::string OutputPath;
  bool Force = false;
};

int Draw(const TimelineArguments &A) {
  cli::OutputRules Rules{.Force = A.Force, .BinaryData = false, .Inputs = {A.ReportPath}};
  cli::CheckOutput(A.OutputPath, Rules);
  nlohmann::json Report;
  try {
    Report = nlohmann::json::parse(cli::ReadTextInput(A.ReportPath, MaxReportFile));
  } catch (const nlohmann::json::exception &E) {
    throw cli::Refused(A.ReportPath + ": not a JSON report: " + E.what());
  }
  if (!Report.is_object() || !Report.contains("script") || !Report["script"].is_array()) {
    throw cli::Refused(A.ReportPath + ": not a boot report (no \"script\" array)");
  }
  std::string Svg;
  try {
    Svg = boardsim::RenderTimelineSvg(Report, boardsim::DriverHookNames(),
                                      boardsim::NamesFunctions(Report) ? boardsim::EventFunctions{}
                                                                       : boardsim::DriverEventFunctions());
  } catch (const nlohmann::json::exception &E) {
    // A record of the wrong type (a number where a call belongs, a string for a TPL).
    throw cli::Refused(A.ReportPath + ": not a boot report: " + E.what());
  }
  cli::WriteOutput(A.OutputPath, std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(Svg.data()), Svg.size()),
                   Rules);
  return cli::ExitOk;
}

}  // namespace

void WriteTimeline(const std::string &Path, const nlohmann::json &Report, const cli::OutputRules &Rules) {
  std::string Svg = boardsim::RenderTimelineSvg(Report, boardsim::DriverHookNames());
  cli::WriteOutput(Path, std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(Svg.data()), Svg.size()), Rules);
}

void AddTimelineCommand(cli::Program &Program) {
  // The options are bound to these fields and filled in after this function has returned; the
  // callback's copy of the shared_ptr keeps them alive until Draw runs.
  auto A = std::make_shared<TimelineArguments>();
  CLI::App &C = Program.AddCommand(Program.Root(), "timeline",
                                   "Draw a boot report (boardsim's or the real-firmware run's) as an SVG timeline.",
                                   [A] { return Draw(*A); });
  C.add_option("REPORT.json", A->ReportPath, "The JSON report; - reads standard input")->required()->type_name("");
  C.add_option("OUT.svg", A->OutputPath, "The picture; - writes standard output")->required()->type_name("");
  C.add_flag("-f,--force", A->Force, "Replace an existing OUT.svg");
}
