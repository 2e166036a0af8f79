// Numbers on the command line: decimal or 0x hexadecimal, never negative, within a stated range.
// (CLI11 itself reads "-1" into an unsigned option as 2^64 - 1.)
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>

namespace cli {

// Text as a whole number from Min to Max: decimal or 0x hexadecimal, and when Sizes is true also
// with a binary unit suffix K, M or G (KiB, MiB, GiB also spelt out). Empty when it is not.
std::optional<uint64_t> ParseNumber(const std::string &Text, uint64_t Min, uint64_t Max, bool Sizes = false);

// Adds option Name that stores into Value a number from Min to Max; anything else is a usage
// error that names the option, the text given and the range.
CLI::Option *AddNumber(CLI::App &App, const std::string &Name, uint64_t &Value, uint64_t Min, uint64_t Max,
                       const std::string &Description);

// The same for a byte count, which also takes K/M/G suffixes.
CLI::Option *AddSize(CLI::App &App, const std::string &Name, uint64_t &Value, uint64_t Min, uint64_t Max,
                     const std::string &Description);

}  // namespace cli
