// boardsim's subcommands, each in its own file, each added to the program by its Add function.
#pragma once

#include "tools/cli/program.h"

void AddRunCommand(cli::Program &Program);    // run_command.cpp
void AddSweepCommand(cli::Program &Program);  // sweep_command.cpp
void AddBoardCommand(cli::Program &Program);  // board_command.cpp
void AddDsdtCommand(cli::Program &Program);   // dsdt_command.cpp
void AddPlanCommand(cli::Program &Program);   // plan_command.cpp
