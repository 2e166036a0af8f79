// boardsim: boots the driver on a simulated board and reports what it did.
//   boardsim run [BOARD.json] [--format text|json] [--trace] [--dump-fseg OUT] [--dump-dsdt OUT]
//   boardsim sweep [BOARD.json]  fails every call of the boot in turn and checks each boot
//   boardsim board [BOARD.json]  the board as boardsim reads it, as a board file
//   boardsim dsdt find|patch     the driver's DSDT region patch on an AML file
//   boardsim plan BOARD.json OUT the board's plan file, which the real-firmware run boots with
//   boardsim schema              the board file's JSON Schema
//   boardsim timeline REPORT.json OUT.svg  a report drawn as the boot's timeline
//   boardsim guids               every GUID the reports name, with its registry form
// One file per subcommand; the command line is tools/cli's.
#include "tools/boardsim/commands.h"

int main(int Argc, char **Argv) {
  cli::Program Program("boardsim", "Boots the board-specific platform driver on a simulated board and reports what "
                                   "it did.");
  AddRunCommand(Program);
  AddSweepCommand(Program);
  AddBoardCommand(Program);
  AddDsdtCommand(Program);
  AddPlanCommand(Program);
  AddSchemaCommand(Program);
  AddTimelineCommand(Program);
  AddGuidsCommand(Program);
  return Program.Main(Argc, Argv);
}
