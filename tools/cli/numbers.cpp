// Whole numbers from the command line, parsed by hand: strtoull would take "-1" as 2^64 - 1 and
// " 5" as 5, and says nothing of a range.
#include "tools/cli/numbers.h"

#include <limits>

namespace cli {
namespace {

// 99 is above either base, so a character that is no digit at all fails the same test as a digit
// too large for the base, such as 'a' in base 10.
std::optional<uint64_t> DigitValue(char C, unsigned Base) {
  unsigned V = C >= '0' && C <= '9'   ? static_cast<unsigned>(C - '0')
               : C >= 'a' && C <= 'f' ? static_cast<unsigned>(C - 'a' + 10)
               : C >= 'A' && C <= 'F' ? static_cast<unsigned>(C - 'A' + 10)
                                      : 99u;
  if (V >= Base) {
    return std::nullopt;
  }
  return V;
}

// The multiplier of a size suffix; empty when Suffix is none of them.
std::optional<uint64_t> UnitOf(const std::string &Suffix) {
  if (Suffix.empty()) {
    return 1;
  }
  if (Suffix == "K" || Suffix == "KiB") {
    return uint64_t{1} << 10;
  }
  if (Suffix == "M" || Suffix == "MiB") {
    return uint64_t{1} << 20;
  }
  if (Suffix == "G" || Suffix == "GiB") {
    return uint64_t{1} << 30;
  }
  return std::nullopt;
}

std::string RangeText(uint64_t Min, uint64_t Max) {
  return "from " + std::to_string(Min) + " to " + std::to_string(Max);
}

// The lambda copies the limits because it runs later, during parsing. An empty string returned
// means the text was accepted; any other string is the error message.
CLI::Validator NumberValidator(uint64_t Min, uint64_t Max, bool Sizes) {
  return CLI::Validator(
      [=](std::string &Text) -> std::string {
        std::optional<uint64_t> V = ParseNumber(Text, Min, Max, Sizes);
        if (!V) {
          return "'" + Text + "' is not a whole number " + RangeText(Min, Max) +
                 (Sizes ? " (decimal or 0x hex, optionally with K, M or G)" : " (decimal or 0x hex)");
        }
        Text = std::to_string(*V);  // what CLI11's own conversion then reads
        return {};
      },
      "");  // the type name below says what is expected
}

// Uses transform rather than check because the validator rewrites the text: "64K" has to reach the
// conversion to uint64_t as "65536".
CLI::Option *Add(CLI::App &App, const std::string &Name, uint64_t &Value, uint64_t Min, uint64_t Max,
                 const std::string &Description, bool Sizes) {
  return App.add_option(Name, Value, Description + " (" + RangeText(Min, Max) + ")")
      ->transform(NumberValidator(Min, Max, Sizes))
      ->type_name(Sizes ? "SIZE" : "N");
}

}  // namespace

std::optional<uint64_t> ParseNumber(const std::string &Text, uint64_t Min, uint64_t Max, bool Sizes) {
  size_t At = 0;
  unsigned Base = 10;
  // A bare "0x" stays decimal: the 0 is read as a digit, and the "x" left over is then refused as
  // a suffix.
  if (Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) {
    Base = 16;
    At = 2;
  }
  uint64_t V = 0;
  size_t FirstDigit = At;
  for (; At < Text.size(); ++At) {
    std::optional<uint64_t> D = DigitValue(Text[At], Base);
    if (!D) {
      break;
    }
    // Tests before multiplying, since unsigned overflow would wrap silently. With V at
    // 1844674407370955161 in base 10, a next digit of 5 gives exactly 2^64 - 1 and passes, while 6
    // is refused.
    if (V > (std::numeric_limits<uint64_t>::max() - *D) / Base) {
      return std::nullopt;
    }
    V = V * Base + *D;
  }
  // At least one digit is required, which refuses "", "-1", " 5" and a lone "K".
  if (At == FirstDigit) {
    return std::nullopt;
  }
  // The digit loop stopped at the first non-digit, so the rest must be a known suffix, or nothing
  // when Sizes is false. K, M and G are not hex digits, so "0x10K" splits cleanly into 16 and K,
  // giving 16384.
  std::optional<uint64_t> Unit = Sizes ? UnitOf(Text.substr(At)) : (At == Text.size() ? std::optional<uint64_t>(1)
                                                                                       : std::nullopt);
  if (!Unit || V > std::numeric_limits<uint64_t>::max() / *Unit) {
    return std::nullopt;
  }
  V *= *Unit;
  // The range applies to the multiplied value, so "1K" is 1024 and fails a Max of 1000.
  if (V < Min || V > Max) {
    return std::nullopt;
  }
  return V;
}

CLI::Option *AddNumber(CLI::App &App, const std::string &Name, uint64_t &Value, uint64_t Min, uint64_t Max,
                       const std::string &Description) {
  return Add(App, Name, Value, Min, Max, Description, false);
}

CLI::Option *AddSize(CLI::App &App, const std::string &Name, uint64_t &Value, uint64_t Min, uint64_t Max,
                     const std::string &Description) {
  return Add(App, Name, Value, Min, Max, Description, true);
}

}  // namespace cli
