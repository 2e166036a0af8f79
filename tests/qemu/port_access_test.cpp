// The serial writer and configuration access of the firmware-side library, as the port traffic
// they make: COM1 written a byte at a time once its line status says the transmitter is empty, and
// configuration mechanism #1 addressed with the driver's encoder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>

#include "qemu/firmware/config_access.h"
#include "qemu/firmware/serial_writer.h"
#include "tests/qemu/fake_ports.h"

namespace fwside::test {
namespace {

using ::testing::ElementsAre;

constexpr uint16_t Com1Data = 0x3F8, Com1LineStatus = 0x3FD;
constexpr uint32_t ThrEmpty = 0x20;

TEST(SerialWriter, WaitsForTheTransmitterBeforeEachByte) {
  ResetPorts();
  Ports().Reads[Com1LineStatus] = {0x00, 0x01, ThrEmpty, 0x60};
  SerialWrite("ok");
  EXPECT_THAT(Ports().Trace, ElementsAre(In8(Com1LineStatus, 0x00),  // busy
                                         In8(Com1LineStatus, 0x01),  // data ready only: still busy
                                         In8(Com1LineStatus, ThrEmpty),
                                         Out8(Com1Data, 'o'),
                                         In8(Com1LineStatus, 0x60),  // empty, with its shift register
                                         Out8(Com1Data, 'k')));
}

TEST(SerialWriter, AUartThatNeverEmptiesDelaysEachByteBoundedlyAndLosesNone) {
  ResetPorts();
  for (int I = 0; I < 250000; ++I) Ports().Reads[Com1LineStatus].push_back(0x00);
  SerialWrite("ab");
  size_t Polls = 0;
  std::vector<uint32_t> Written;
  for (const PortAccess &A : Ports().Trace) {
    if (!A.Write && A.Port == Com1LineStatus) ++Polls;
    if (A.Write && A.Port == Com1Data) Written.push_back(A.Value);
  }
  EXPECT_EQ(Polls, 200000u) << "each byte waits a bounded number of polls";
  EXPECT_EQ(Written, (std::vector<uint32_t>{'a', 'b'}));
}

TEST(SerialWriter, TheReportSinkWritesWhatTheWriterGivesIt) {
  ResetPorts();
  for (int I = 0; I < 16; ++I) Ports().Reads[Com1LineStatus].push_back(ThrEmpty);
  report::JsonWriter J(SerialSink());
  J.BeginObject();
  J.Bool("a", true);
  J.EndObject();
  std::string Written;
  for (const PortAccess &A : Ports().Trace) {
    if (A.Write) Written += static_cast<char>(A.Value);
  }
  EXPECT_EQ(nlohmann::json::parse(Written), nlohmann::json({{"a", true}}));
}

TEST(ConfigAccess, EachAccessSelectsTheDwordThenUsesItsByteLane) {
  struct Case {
    const char *What;
    std::function<void()> Access;
    std::vector<PortAccess> Expected;
  } const Cases[] = {
      {"a byte read of 0:19.0 register 0x3D (the interrupt pin)", [] { (void)ConfigRead8(0, 0x19, 0, 0x3D); },
       {Out32(0xCF8, 0x8000C83C), In8(0xCFD, 0xFF)}},
      {"a dword read of 0:1F.2 register 0x08", [] { (void)ConfigRead32(0, 0x1F, 2, 0x08); },
       {Out32(0xCF8, 0x8000FA08), In32(0xCFC, 0xFFFFFFFF)}},
      {"a byte write of 2:00.0 register 0x04", [] { ConfigWrite8(2, 0, 0, 0x04, 0x06); },
       {Out32(0xCF8, 0x80020004), Out8(0xCFC, 0x06)}},
      {"a byte write of register 0x3C, lane 0", [] { ConfigWrite8(0, 0x19, 0, 0x3C, 0xE2); },
       {Out32(0xCF8, 0x8000C83C), Out8(0xCFC, 0xE2)}},
  };
  for (const Case &C : Cases) {
    ResetPorts();
    C.Access();
    EXPECT_EQ(Ports().Trace, C.Expected) << C.What;
  }
}

TEST(ConfigAccess, Pam0KeepsItsOtherBitsWhileTheFSegmentIsOpenedAndClosed) {
  ResetPorts();
  Ports().Reads[0xCFC] = {0x1A};  // the F-segment field 01 (read-only), bits 3:0 of the 0xE segment
  SetPam0(Pam0ReadWrite);
  EXPECT_THAT(Ports().Trace, ElementsAre(Out32(0xCF8, 0x80000090), In8(0xCFC, 0x1A),  // PAM0: 0:0.0+0x90
                                         Out32(0xCF8, 0x80000090), Out8(0xCFC, 0x3A)));
}

TEST(ConfigAccess, TheChipsetsEcamBaseComesFromBothHalvesOfPciExBar) {
  struct Case {
    uint32_t Low, High;
    uint64_t Base;
  } const Cases[] = {{0xB0000001, 0, 0xB0000000}, {0xB0000000, 0, 0}, {0x04000005, 1, 0x104000000ull}};
  for (const Case &C : Cases) {
    ResetPorts();
    Ports().Reads[0xCFC] = {C.Low, C.High};
    EXPECT_EQ(ChipsetEcamBase(), C.Base) << std::hex << C.Low << " " << C.High;
    EXPECT_THAT(Ports().Trace, ElementsAre(Out32(0xCF8, 0x80000060), In32(0xCFC, C.Low),  // PCIEXBAR, low
                                           Out32(0xCF8, 0x80000064), In32(0xCFC, C.High)));
  }
}

}  // namespace
}  // namespace fwside::test
