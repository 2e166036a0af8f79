// The exit statuses every program of tools/ returns, one table for all of them (tools/README.md).
#pragma once

namespace cli {

enum ExitCode : int {
  ExitOk = 0,               // done as asked
  ExitRefused = 1,          // an input was refused (malformed, over a limit, OUT exists); nothing written
  ExitUsage = 2,            // the command line is wrong; nothing read or written
  ExitInvariantBroken = 3,  // the run completed and found the driver at fault (an invariant, a swept boot)
  ExitIoError = 4,          // a file could not be read or written (missing, a directory, disk full)
  ExitInternalError = 5,    // the program itself failed (out of memory, an unexpected exception)
};

}  // namespace cli
