// The trace as text: each PCI configuration access names the register it reaches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/trace.h"

namespace sim {
namespace {

// An ECAM address is the base plus bus << 20, device << 15, function << 12 and the register. For
// 0xB00E1019 the offset 0xE1019 gives bus 0, device 0x1C, function 1 and register 0x19.
constexpr uint64_t EcamBase = 0xB0000000;

TraceRecord Access(TraceRecord::Kind What, uint64_t Address, unsigned Width, uint64_t Value) {
  TraceRecord R;
  R.What = What;
  R.Address = Address;
  R.Width = Width;
  R.Value = Value;
  return R;
}

TEST(TraceText, ConfigurationAccessesAreNamedAsBusDevFnPlusRegister) {
  using K = TraceRecord::Kind;
  // Only the last line is compared; records before it set up state. In the byte-lane case,
  // 0x8000C804 has the enable bit 31 set and selects device 0x19, register 4. Port 0xCFD is one
  // byte above 0xCFC, so the access reaches register 5.
  struct Case {
    const char *What;
    std::vector<TraceRecord> Records;
    std::string LastLine;
  } const Cases[] = {
      {"an ECAM read of a bridge's secondary bus", {Access(K::MemRead, 0xB00E1019, 8, 2)},
       "memread8 0xB00E1019 -> 0x2 [ECAM 00:1C.1+0x19]"},
      {"an ECAM read of extended space on bus 0x10", {Access(K::MemRead, 0xB10FA100, 32, 0)},
       "memread32 0xB10FA100 -> 0x0 [ECAM 10:1F.2+0x100]"},
      {"memory outside the window", {Access(K::MemRead, 0xAFFFFFFC, 32, 0)}, "memread32 0xAFFFFFFC -> 0x0"},
      {"the address port", {Access(K::IoWrite, 0xCF8, 32, 0x8000C804)},
       "iowrite32 0x0CF8 <- 0x8000C804 [selects 00:19.0+0x04]"},
      {"a data byte lane through the address last written",
       {Access(K::IoWrite, 0xCF8, 32, 0x8000C804), Access(K::IoWrite, 0xCFD, 8, 6)},
       "iowrite8 0x0CFD <- 0x6 [00:19.0+0x05]"},
      {"a data access with the address disabled", {Access(K::IoRead, 0xCFC, 32, 0xFFFFFFFF)},
       "ioread32 0x0CFC -> 0xFFFFFFFF [no configuration address]"},
      {"another port", {Access(K::IoWrite, 0x910, 8, 0x12)}, "iowrite8 0x0910 <- 0x12"},
  };
  for (const auto &C : Cases) {
    // The formatter has to carry the address port's last value from record to record. A data
    // access with no such write before it has no register to name.
    std::vector<std::string> Lines = FormatTrace(C.Records, EcamBase);
    ASSERT_EQ(Lines.size(), C.Records.size()) << C.What;
    EXPECT_EQ(Lines.back(), C.LastLine) << C.What;
  }
}

TEST(TraceText, NoWindowNoEcamDecoding) {
  // This is the address the first case above decodes; with a base of 0 the bracketed part is left
  // out.
  EXPECT_EQ(FormatTrace({Access(TraceRecord::Kind::MemRead, 0xB00E1019, 8, 2)}, 0).back(),
            "memread8 0xB00E1019 -> 0x2");
}

}  // namespace
}  // namespace sim
