// Numbers from the command line: what is taken, and what is refused instead of wrapping around.
#include "tools/cli/numbers.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr uint64_t Max64 = std::numeric_limits<uint64_t>::max();

struct NumberCase {
  const char *Text;
  uint64_t Min, Max;
  bool Sizes;
  std::optional<uint64_t> Expected;
};

const NumberCase NumberCases[] = {
    {"0", 0, 10, false, 0},
    {"10", 0, 10, false, 10},
    {"11", 0, 10, false, std::nullopt},   // above the range
    {"0", 1, 10, false, std::nullopt},    // below the range
    {"0x1F", 0, 255, false, 0x1F},
    {"0X1f", 0, 255, false, 0x1F},
    {"-1", 0, Max64, false, std::nullopt},  // not 2^64 - 1
    {"+1", 0, Max64, false, std::nullopt},
    {" 1", 0, Max64, false, std::nullopt},
    {"1 ", 0, Max64, false, std::nullopt},
    {"", 0, Max64, false, std::nullopt},
    {"0x", 0, Max64, false, std::nullopt},
    {"12abc", 0, Max64, false, std::nullopt},
    {"18446744073709551615", 0, Max64, false, Max64},
    {"18446744073709551616", 0, Max64, false, std::nullopt},  // overflows
    {"0x10000000000000000", 0, Max64, false, std::nullopt},
    {"1G", 0, Max64, false, std::nullopt},  // units only for sizes
    {"1G", 0, Max64, true, 1ull << 30},
    {"4GiB", 0, Max64, true, 4ull << 30},
    {"64K", 0, Max64, true, 64ull << 10},
    {"0x10M", 0, Max64, true, 16ull << 20},
    {"1T", 0, Max64, true, std::nullopt},
    {"17179869184G", 0, Max64, true, std::nullopt},  // 2^64 bytes
    {"5G", 0, 4ull << 30, true, std::nullopt},
};

TEST(CommandLineNumbers, AreWholeNumbersWithinTheirRange) {
  for (const NumberCase &C : NumberCases) {
    EXPECT_EQ(cli::ParseNumber(C.Text, C.Min, C.Max, C.Sizes), C.Expected) << '"' << C.Text << '"';
  }
}

}  // namespace
