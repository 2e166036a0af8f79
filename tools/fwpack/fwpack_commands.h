// The three commands of fwpack, each over its parsed arguments. They throw cli::Failure: refused
// input (1), unreadable or unwritable files (4), and an output that fails the tool's own reading
// back (5).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/cli/files.h"

namespace fwpack {

struct FfsArguments {
  std::string Driver, Output;
  std::optional<std::string> Guid, Name, Depex;
  std::string Compress = "none";
  std::string VersionText = "1.0";
  uint64_t Align = 8;
  bool Force = false;
};
int RunFfs(const FfsArguments &A);

struct InsertArguments {
  std::string Firmware, Output;
  std::vector<std::string> Files;
  bool Force = false;
  bool KeepDamaged = false;
  bool Grow = false;
};
int RunInsert(const InsertArguments &A);

struct LsArguments {
  std::string Input;
  bool Sections = false;
};
int RunLs(const LsArguments &A);

}  // namespace fwpack
