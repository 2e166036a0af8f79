// Reading inputs and writing outputs the way gzip and xz do: "-" is standard input or output; an
// existing output is kept unless forced; an output that is one of the inputs is refused; a new
// or regular file is written to a temporary file beside it and renamed into place, so a failure
// leaves no partial file, while anything else (a device, a pipe, a symbolic link) is written
// directly. /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N name a descriptor the caller
// opened: written directly, and without -f even when it is a regular file. Every read, write,
// flush and close is checked; failures throw cli::Failure.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace cli {

// The name that stands for standard input or standard output.
inline constexpr char StandardStream[] = "-";

// The whole of Path ("-" = standard input). A file longer than Limit is refused (ExitRefused)
// without reading it all; a missing file, a directory or a read error is ExitIoError.
std::vector<uint8_t> ReadInput(const std::string &Path, uint64_t Limit);

// The same as text.
std::string ReadTextInput(const std::string &Path, uint64_t Limit);

struct OutputRules {
  bool Force = false;                // replace an existing regular file; write binary to a terminal
  bool BinaryData = true;            // refuse a terminal as standard output unless forced
  std::vector<std::string> Inputs;   // files read to make this output; none may be the output
};

// Refuses Path before any work is done: an existing regular file without Force, a directory,
// or one of Rules.Inputs (the same file, also through another name). WriteOutput checks again.
void CheckOutput(const std::string &Path, const OutputRules &Rules);

// Writes Data to Path ("-" = standard output) under Rules.
void WriteOutput(const std::string &Path, std::span<const uint8_t> Data, const OutputRules &Rules);

// Writes Data to standard output through stdio, checked (the close is checked at exit).
void WriteStandardOutput(std::span<const uint8_t> Data);

}  // namespace cli
