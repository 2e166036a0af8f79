// Parsing, running and finishing a command of a tools/ program. CLI11 reports its own outcomes
// as exceptions: the calls for help and version are successes printed on standard output; every
// other parse error is a usage error (status 2) whatever number CLI11 gives it.
#include "tools/cli/program.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>

#include "tools/cli/version.h"

namespace cli {
namespace {

// The innermost subcommand the parser had entered.
const CLI::App &Innermost(const CLI::App &Root) {
  const CLI::App *A = &Root;
  while (!A->get_subcommands().empty()) {
    A = A->get_subcommands().front();
  }
  return *A;
}

// "tiano section extract": the program and the subcommands the parser had entered.
std::string CommandPath(const CLI::App &Root) {
  std::string Path = Root.get_name();
  for (const CLI::App *A = &Root; !A->get_subcommands().empty();) {
    A = A->get_subcommands().front();
    Path += " " + A->get_name();
  }
  return Path;
}

// CLI11's reason, except that what stands where a command should is named instead of "a subcommand
// is required".
std::string Reason(const CLI::App &Root, const CLI::Error &E) {
  std::vector<std::string> Left = Innermost(Root).remaining();
  if (E.get_name() == "RequiredError" && !Left.empty()) {
    if (Left.front().starts_with("-")) {
      return "The following argument was not expected: " + Left.front();
    }
    return "'" + Left.front() + "' is not a command of " + CommandPath(Root);
  }
  return E.what();
}

}  // namespace

Program::Program(const std::string &Name, const std::string &Description) : Name(Name), App(Description, Name) {
  App.set_version_flag("--version", Name + " " + ProjectVersion);
  App.failure_message([this](const CLI::App *Root, const CLI::Error &E) {
    return this->Name + ": " + Reason(*Root, E) + "\nRun '" + CommandPath(*Root) + " --help' for usage.\n";
  });
}

CLI::App &Program::AddCommand(CLI::App &Parent, const std::string &Command, const std::string &Description,
                              CommandBody Body) {
  Parent.require_subcommand(1);
  CLI::App *Sub = Parent.add_subcommand(Command, Description);
  Sub->callback([this, Body = std::move(Body)] { Selected = Body; });
  return *Sub;
}

int Program::Run(std::vector<std::string> Arguments, std::ostream &Out, std::ostream &Err) {
  Selected = nullptr;
  try {
    try {
      std::reverse(Arguments.begin(), Arguments.end());  // CLI11 takes the arguments last first
      App.parse(Arguments);
    } catch (const CLI::ParseError &E) {
      return App.exit(E, Out, Err) == 0 ? ExitOk : ExitUsage;
    }
    if (!Selected) {
      Err << Name << ": no command given\nRun '" << Name << " --help' for usage.\n";
      return ExitUsage;
    }
    return Selected();
  } catch (const Failure &F) {
    Out.flush();
    Err << Name << ": " << F.what() << "\n";
    return F.Code;
  } catch (const std::bad_alloc &) {
    Err << Name << ": out of memory\n";
  } catch (const std::exception &E) {
    Err << Name << ": internal error: " << E.what() << "\n";
  }
  return ExitInternalError;
}

int Program::Main(int Argc, const char *const *Argv) {
  int Status = Run(std::vector<std::string>(Argv + 1, Argv + Argc));
  if (!CloseStandardOutput()) {
    std::cerr << Name << ": standard output: cannot be written: " << std::strerror(errno) << "\n";
    if (Status == ExitOk || Status == ExitInvariantBroken) {
      Status = ExitIoError;
    }
  }
  return Status;
}

bool CloseStandardOutput() {
  // std::cout shares stdout's buffer (synchronised with stdio), so one fflush writes both and
  // keeps the errno of a failed write; an error that happened earlier shows in the flags.
  errno = 0;
  bool Flushed = std::fflush(stdout) == 0;
  int Saved = errno != 0 ? errno : EIO;
  bool Lost = !Flushed || std::ferror(stdout) || !std::cout;
  if (std::fclose(stdout) != 0 && !Lost) {
    Lost = true;
    Saved = errno;
  }
  errno = Saved;
  return !Lost;
}

}  // namespace cli
