// The behaviour every program shares: help and version on standard output with status 0,
// --opt=value, usage errors that name the argument (status 2), and the statuses of a command.
#include "tools/cli/program.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "tools/cli/numbers.h"
#include "tools/cli/version.h"

namespace {

using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// "probe count [--limit N] [--mode a|b] [IN]" and "probe fail": a program shaped like the real ones.
struct Probe {
  cli::Program Program{"probe", "A program to test the command-line layer with."};
  uint64_t Limit = 7;
  std::string Mode = "a";
  std::string Input = "-";
  bool Loud = false;
  int Ran = 0;
  std::ostringstream Out, Err;

  Probe() {
    CLI::App &Count = Program.AddCommand(Program.Root(), "count", "Counts.", [this] {
      ++Ran;
      return cli::ExitOk;
    });
    cli::AddNumber(Count, "--limit", Limit, 1, 100, "The limit");
    Count.add_option("--mode", Mode, "The mode")->check(CLI::IsMember({"a", "b"}));
    Count.add_option("IN", Input, "The input");
    Count.add_flag("--loud", Loud, "A flag");
    CLI::App &Need = Program.AddCommand(Program.Root(), "need", "Needs IN.", [] { return cli::ExitOk; });
    Need.add_flag("--loud", Loud, "A flag");
    Need.add_option("IN", Input, "The input")->required();
    Program.AddCommand(Program.Root(), "refuse", "Refuses.", []() -> int { throw cli::Refused("no thanks"); });
    Program.AddCommand(Program.Root(), "broken", "Breaks an invariant.", [] { return cli::ExitInvariantBroken; });
    Program.AddCommand(Program.Root(), "crash", "Fails inside.", []() -> int { throw std::logic_error("oops"); });
  }
  int Run(std::vector<std::string> Arguments) { return Program.Run(std::move(Arguments), Out, Err); }
};

// One command line and its expected result. The empty string is a strict expectation: that stream
// must stay silent.
struct Case {
  std::vector<std::string> Arguments;
  int Status;
  const char *Stdout;  // a part of standard output, or "" for none at all
  const char *Stderr;  // a part of standard error, or "" for none at all
};

const Case Cases[] = {
    {{"--help"}, cli::ExitOk, "count", ""},
    {{"-h"}, cli::ExitOk, "refuse", ""},
    {{"count", "--help"}, cli::ExitOk, "--limit", ""},
    {{"--version"}, cli::ExitOk, "probe ", ""},
    {{"count"}, cli::ExitOk, "", ""},
    {{"count", "--limit=5", "--mode=b", "file"}, cli::ExitOk, "", ""},
    {{"count", "--limit", "5", "-"}, cli::ExitOk, "", ""},
    {{}, cli::ExitUsage, "", "A subcommand is required"},
    {{"counter"}, cli::ExitUsage, "", "counter"},
    {{"count", "--limt=5"}, cli::ExitUsage, "", "--limt"},
    {{"count", "a", "b"}, cli::ExitUsage, "", "b"},
    {{"count", "--limit", "-1"}, cli::ExitUsage, "", "'-1' is not a whole number from 1 to 100"},
    {{"count", "--limit=101"}, cli::ExitUsage, "", "--limit"},
    {{"count", "--limit"}, cli::ExitUsage, "", "--limit"},
    {{"count", "--mode", "c"}, cli::ExitUsage, "", "--mode"},
    {{"count", "--bogus"}, cli::ExitUsage, "", "Run 'probe count --help'"},
    // A flag takes no value, not even one CLI11 would read as true; after "--" it is an IN.
    {{"count", "--loud"}, cli::ExitOk, "", ""},
    {{"count", "--loud=yes"}, cli::ExitUsage, "", "probe: --loud takes no value: --loud=yes"},
    {{"count", "--loud=true"}, cli::ExitUsage, "", "Run 'probe count --help'"},
    {{"count", "--", "--loud=yes"}, cli::ExitOk, "", ""},
    {{"need", "--loud=1"}, cli::ExitUsage, "", "--loud takes no value"},
    {{"--version=1"}, cli::ExitUsage, "", "--version takes no value"},
    {{"refuse"}, cli::ExitRefused, "", "probe: no thanks"},
    {{"broken"}, cli::ExitInvariantBroken, "", ""},
    {{"crash"}, cli::ExitInternalError, "", "probe: internal error: oops"},
};

TEST(CommandLine, GivesEachOutcomeItsStatusAndStream) {
  for (const Case &C : Cases) {
    // A new Probe for each row keeps output and option values of one row out of the next.
    Probe P;
    std::string Shown = testing::PrintToString(C.Arguments);
    EXPECT_EQ(P.Run(C.Arguments), C.Status) << Shown;
    if (*C.Stdout) {
      EXPECT_THAT(P.Out.str(), HasSubstr(C.Stdout)) << Shown;
    } else {
      EXPECT_THAT(P.Out.str(), IsEmpty()) << Shown;
    }
    if (*C.Stderr) {
      EXPECT_THAT(P.Err.str(), HasSubstr(C.Stderr)) << Shown;
    } else {
      EXPECT_THAT(P.Err.str(), IsEmpty()) << Shown;
    }
  }
}

TEST(CommandLine, RunsTheCommandOnlyWhenTheWholeLineIsRight) {
  Probe P;
  // Numbers may be written in hex: 0x20 is 32, inside the range 1 to 100.
  EXPECT_EQ(P.Run({"count", "--limit=0x20", "--mode=b", "file"}), cli::ExitOk);
  EXPECT_EQ(P.Ran, 1);
  EXPECT_EQ(P.Limit, 0x20u);
  EXPECT_EQ(P.Mode, "b");
  EXPECT_EQ(P.Input, "file");
  EXPECT_EQ(P.Run({"count", "--limit=0"}), cli::ExitUsage);
  // 0 is below the minimum, so the line is refused before the command's function is called and the
  // count stays at 1.
  EXPECT_EQ(P.Ran, 1);
}

TEST(CommandLine, HelpShowsAChoiceOnceAsTheValuesName) {
  Probe P;
  P.Run({"count", "--help"});
  EXPECT_THAT(P.Out.str(), HasSubstr("--mode a|b "));
  EXPECT_THAT(P.Out.str(), Not(HasSubstr(":{")));
}

TEST(CommandLine, VersionIsTheProjects) {
  Probe P;
  P.Run({"--version"});
  // Compares the whole output, where the table above only looks for "probe " in it.
  EXPECT_EQ(P.Out.str(), std::string("probe ") + cli::ProjectVersion + "\n");
}

}  // namespace
