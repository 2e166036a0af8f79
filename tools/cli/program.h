// The command line of every program of tools/, on CLI11: --help and --version on standard output
// with status 0, --opt=value and --opt value, usage errors that name the wrong argument (status
// 2), and commands that return a status or throw cli::Failure. Standard output is flushed and
// closed before the program exits, so a report that could not be written fails the program.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "tools/cli/exit_codes.h"
#include "tools/cli/failure.h"

namespace cli {

// What a command does once its command line is parsed: returns ExitOk or ExitInvariantBroken,
// throws Failure to give up.
using CommandBody = std::function<int()>;

class Program {
 public:
  Program(const std::string &Name, const std::string &Description);

  // The top level, to add options or subcommands to.
  CLI::App &Root() { return App; }

  // Adds subcommand Name under Parent; Body runs when it is the one selected.
  CLI::App &AddCommand(CLI::App &Parent, const std::string &Name, const std::string &Description, CommandBody Body);

  // Parses Argv, runs the selected command and returns the exit status, having flushed and
  // closed standard output. Usage errors print "PROGRAM: REASON" and a pointer to --help.
  int Main(int Argc, const char *const *Argv);

  // Parses Arguments (without the program name) and runs the selected command; help, version
  // and usage text go to Out and Err, a Failure's reason to Err. Standard output stays open.
  int Run(std::vector<std::string> Arguments, std::ostream &Out = std::cout, std::ostream &Err = std::cerr);

 private:

  std::string Name;
  CLI::App App;
  CommandBody Selected;
};

// Closes standard output after flushing it; false with errno set when anything written to it
// was lost (a full disk, a closed pipe).
bool CloseStandardOutput();

}  // namespace cli
