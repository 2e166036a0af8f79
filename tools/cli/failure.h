// The one way a command gives up: throw cli::Failure with its exit status and a one-line reason;
// cli::Program prints "PROGRAM: REASON" on standard error and exits with that status.
#pragma once

#include <stdexcept>
#include <string>

#include "tools/cli/exit_codes.h"

namespace cli {

struct Failure : std::runtime_error {
  Failure(ExitCode Code, const std::string &Reason) : std::runtime_error(Reason), Code(Code) {}
  ExitCode Code;
};

// An input refused for what it holds.
inline Failure Refused(const std::string &Reason) { return Failure(ExitRefused, Reason); }

// A file that cannot be read or written: "PATH: WHAT: strerror(Errno)".
Failure IoFailure(const std::string &Path, const std::string &What, int Errno);

}  // namespace cli
