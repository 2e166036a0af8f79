// boardsim's subcommands, each in its own file.
#pragma once

int RunSweepCommand(int Argc, char **Argv);
