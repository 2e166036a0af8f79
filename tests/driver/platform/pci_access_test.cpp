// The access layer's bus traffic: each operation performs exactly its accesses, in order, at its width.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driver/platform/pci_access.h"
#include "sim/simulator.h"
#include "tests/support/boot_helpers.h"

namespace sim {
namespace {

// Calls the configuration-space access functions against a simulated board and compares the bus
// accesses they cause with an expected list. The AccessLayer fixture boots the board and then
// clears the log, so Traffic() returns only what the test body caused. Access keeps kind, width
// and address but no data, so values are checked separately, through return values or the raw log.
struct Access {
  TraceRecord::Kind What;
  unsigned Width;
  uint64_t Address;
  bool operator==(const Access &) const = default;
};

std::ostream &operator<<(std::ostream &Out, const Access &A) {
  return Out << static_cast<int>(A.What) << "/" << A.Width << "@0x" << std::hex << A.Address;
}

Access IoWrite32At(uint64_t Port) { return {TraceRecord::Kind::IoWrite, 32, Port}; }
Access IoRead(unsigned Width, uint64_t Port) { return {TraceRecord::Kind::IoRead, Width, Port}; }
Access IoWrite(unsigned Width, uint64_t Port) { return {TraceRecord::Kind::IoWrite, Width, Port}; }
Access MemRead(unsigned Width, uint64_t Address) { return {TraceRecord::Kind::MemRead, Width, Address}; }

class AccessLayer : public ::testing::Test {
 protected:
  AccessLayer() : S(Board()) {
    S.Boot();
    S.Log().Clear();
  }
  // Static because the constructor calls it to build S, before the fixture's members exist.
  static BoardDescription Board() {
    BoardDescription B = EntryOnlyBoard();
    PciFunctionDescription Bridge;
    Bridge.Location = {0, 0x1C, 1};
    Bridge.ClassCode = 0x060400;
    Bridge.HeaderType = 1;
    // Four distinct bytes expose a wrong offset or byte order: read as 32 bits at 0x40 they give
    // 0x44332211.
    Bridge.Bytes = {{0x40, 0x11}, {0x41, 0x22}, {0x42, 0x33}, {0x43, 0x44}};
    B.Pci.push_back(Bridge);
    return B;
  }
  std::vector<Access> Traffic() {
    std::vector<Access> Out;
    for (const auto &R : S.Log().Accesses()) {
      Out.push_back({R.What, R.Width, R.Address});
    }
    return Out;
  }
  Simulator S;
};

TEST_F(AccessLayer, CfgRead16WritesTheAddressThenReadsTheDataPort) {
  (void)CfgRead16(3, 0x1C, 1, 0x10);
  EXPECT_THAT(Traffic(), ::testing::ElementsAre(IoWrite32At(0xCF8),   // 0x80000010 | 3 << 16 | 0x1C << 11 | 1 << 8
                                                IoRead(16, 0xCFC)));  // data port, 16 bits
  // The terms add up as 0x80000010 + 0x30000 + 0xE000 + 0x100 = 0x8003E110.
  EXPECT_EQ(S.Log().Accesses()[0].Value, 0x80000010u | 3u << 16 | 0x1Cu << 11 | 1u << 8);
}

// The port is 0xCFC plus the register's low two bits: 0x42 gives 0xCFE, 0x43 gives 0xCFF.
TEST_F(AccessLayer, ByteAccessesUseTheDataPortOffsetOfTheRegister) {
  EXPECT_EQ(CfgRead8(0, 0x1C, 1, 0x42), 0x33);
  CfgWrite8(0, 0x1C, 1, 0x43, 0x5A);
  EXPECT_THAT(Traffic(), ::testing::ElementsAre(IoWrite32At(0xCF8), IoRead(8, 0xCFE),  // register 0x42
                                                IoWrite32At(0xCF8), IoWrite(8, 0xCFF)));  // register 0x43
  // Comes after the traffic check because it adds accesses of its own. Only the top byte differs
  // from the board's data, 0x5A for 0x44.
  EXPECT_EQ(CfgRead32(0, 0x1C, 1, 0x40), 0x5A332211u);
}

TEST_F(AccessLayer, AbsentFunctionReadsAllOnes) {
  EXPECT_EQ(CfgRead32(0, 0x1F, 7, 0), 0xFFFFFFFFu);  // no function there on the reference board
  EXPECT_EQ(EcamRead16(0, 0x1F, 7, 0), 0xFFFF);
}

struct BufferCase {
  uint64_t Start;
  UINTN Size;
  std::vector<std::pair<unsigned, uint64_t>> Loads;  // width, offset from the ECAM base
};

// Each load is the widest that both the source alignment and the remaining size allow. With start
// 0x43 and size 4, an 8-bit load reaches 0x44; three bytes remain there, so a 16-bit load follows,
// then 8 bits at 0x46.
TEST_F(AccessLayer, EcamReadBufferSplitsIntoNaturallyAlignedLoads) {
  const uint64_t Base = 0xB0000000;
  const uint64_t F = EcamOffset(0, 0x1C, 1, 0);
  const BufferCase Cases[] = {
      {F + 0x40, 16, {{32, F + 0x40}, {32, F + 0x44}, {32, F + 0x48}, {32, F + 0x4C}}},
      {F + 0x41, 7, {{8, F + 0x41}, {16, F + 0x42}, {32, F + 0x44}}},
      {F + 0x43, 4, {{8, F + 0x43}, {16, F + 0x44}, {8, F + 0x46}}},
      {F + 0x42, 3, {{16, F + 0x42}, {8, F + 0x44}}},
      {F + 0x40, 0, {}},
  };
  for (const auto &C : Cases) {
    S.Log().Clear();
    uint8_t Buffer[32] = {};
    EXPECT_EQ(EcamReadBuffer(C.Start, C.Size, Buffer + 1), C.Size);  // destination unaligned
    std::vector<Access> Want;
    for (const auto &[Width, Offset] : C.Loads) {
      Want.push_back(MemRead(Width, Base + Offset));
    }
    EXPECT_EQ(Traffic(), Want) << "start 0x" << std::hex << C.Start << " size " << std::dec << C.Size;
  }
}

// Starts one byte before the board's set bytes; 0x3F is not set and reads as 0.
TEST_F(AccessLayer, EcamReadBufferDeliversTheBytesInOrder) {
  uint8_t Buffer[5] = {};
  (void)EcamReadBuffer(EcamOffset(0, 0x1C, 1, 0x3F), 5, Buffer);
  EXPECT_THAT(Buffer, ::testing::ElementsAre(0x00, 0x11, 0x22, 0x33, 0x44));
}

}  // namespace
}  // namespace sim
