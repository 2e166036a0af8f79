// boardsim's subcommands, each in its own file, each added to the program by its Add function.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "tools/cli/files.h"
#include "tools/cli/program.h"

void AddRunCommand(cli::Program &Program);    // run_command.cpp
void AddSweepCommand(cli::Program &Program);  // sweep_command.cpp
void AddBoardCommand(cli::Program &Program);  // board_command.cpp
void AddDsdtCommand(cli::Program &Program);   // dsdt_command.cpp
void AddPlanCommand(cli::Program &Program);   // plan_command.cpp
void AddSchemaCommand(cli::Program &Program); // schema_command.cpp
void AddTimelineCommand(cli::Program &Program);  // timeline_command.cpp
void AddGuidsCommand(cli::Program &Program);     // guids_command.cpp

// Draws Report as the boot timeline SVG into Path (timeline_command.cpp; also `run --timeline`).
void WriteTimeline(const std::string &Path, const nlohmann::json &Report, const cli::OutputRules &Rules);
