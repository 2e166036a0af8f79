// fwpack's arguments, read into one record per command. A usage error throws UsageError.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fwpack {

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

extern const char UsageText[];

struct FfsArguments {
  std::string Driver, Output;
  // Unset means the option was not given, which differs from an empty value given explicitly.
  std::optional<std::string> Guid, Name, Depex, Version;
  std::string Compress = "none";
  unsigned Align = 8;
};

struct InsertArguments {
  std::string Firmware, Output;
  // In command-line order.
  std::vector<std::string> Files;
};

struct LsArguments {
  std::string Input;
};

// Which tells which argument record the parser filled; the others keep their defaults. Help has no
// record.
struct Command {
  enum class Kind { Ffs, Insert, Ls, Help } Which = Kind::Help;
  FfsArguments Ffs;
  InsertArguments Insert;
  LsArguments Ls;
};

Command ParseCommandLine(const std::vector<std::string> &Args);

}  // namespace fwpack
