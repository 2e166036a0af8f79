// Parsing, running and finishing a command of a tools/ program. CLI11 reports its own outcomes
// as exceptions: the calls for help and version are successes printed on standard output; every
// other parse error is a usage error (status 2) whatever number CLI11 gives it.
#include "tools/cli/program.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <regex>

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

// The flags (options that take no value) given one as --flag=VALUE: CLI11 would read "--trace=yes"
// as the flag set. Each argument is looked up in the command it stands in, as the parser will.
void RefuseFlagValues(const CLI::App &Root, const std::vector<std::string> &Arguments) {
  const CLI::App *Command = &Root;
  for (const std::string &Argument : Arguments) {
    if (Argument == "--") {
      return;
    }
    std::vector<const CLI::App *> Named =
        Command->get_subcommands([&](const CLI::App *Sub) { return Sub->get_name() == Argument; });
    if (!Named.empty()) {
      Command = Named.front();
      continue;
    }
    size_t Equals = Argument.find('=');
    if (!Argument.starts_with("--") || Equals == std::string::npos) {
      continue;
    }
    const CLI::Option *Option = Command->get_option_no_throw(Argument.substr(0, Equals));
    if (Option != nullptr && Option->get_expected_max() == 0) {
      throw CLI::ArgumentMismatch(Argument.substr(0, Equals) + " takes no value: " + Argument);
    }
  }
}

// The help of every program: CLI11 glues a validator's text to a value's name ("TEXT:{none,lzma}",
// "text|json:{text,json}"); the choices are shown once, as the name ("none|lzma"), or the name
// given stays alone.
class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_option_opts(const CLI::Option *Option) const override {
    static const std::regex Glued("(\\S+):\\{([^}]*)\\}");
    std::string Text = CLI::Formatter::make_option_opts(Option);
    std::smatch Match;
    if (!std::regex_search(Text, Match, Glued)) {
      return Text;
    }
    std::string Choices = Match[2].str();
    std::replace(Choices.begin(), Choices.end(), ',', '|');
    return Match.prefix().str() + (Match[1].str() == "TEXT" ? Choices : Match[1].str()) + Match.suffix().str();
  }
};

}  // namespace

Program::Program(const std::string &Name, const std::string &Description) : Name(Name), App(Description, Name) {
  App.formatter(std::make_shared<HelpFormatter>());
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
    std::vector<std::string> Given = Arguments;
    try {
      std::reverse(Arguments.begin(), Arguments.end());  // CLI11 takes the arguments last first
      try {
        App.parse(Arguments);
      } catch (const CLI::ParseError &) {
        // A flag given a value is named first, before what it may have caused (a missing IN).
        RefuseFlagValues(App, Given);
        throw;
      }
      RefuseFlagValues(App, Given);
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
  // A command that failed has said why in its one line; standard output, which it may have
  // failed to write, is then closed without a second line.
  bool Reported = Status != ExitOk && Status != ExitInvariantBroken;
  if (!CloseStandardOutput() && !Reported) {
    std::cerr << Name << ": standard output: cannot be written: " << std::strerror(errno) << "\n";
    Status = ExitIoError;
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
