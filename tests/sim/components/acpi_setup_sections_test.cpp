// The board-file sections "acpi", "onboard_lan", "tokens" and "platform_services": a DSDT file is
// read relative to the board file, and the values reach the description (their refusals are in
// board_file_refusals_test.cpp).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "sim/board/board_file.h"

namespace sim {
namespace {

using ::testing::HasSubstr;

TEST(AcpiSetupSections, ReadsTheDsdtRelativeToTheBoardFileAndTheOtherValues) {
  BoardDescription B = ParseBoardFile(R"({
    "acpi": {"dsdt": "plain.aml", "tables": ["FACP"], "support_protocol": true, "fadt_length": 40},
    "onboard_lan": {"bar0": "0xFE00000C", "bar1": "0x1", "station_address": "00 11 22 33 44 55"},
    "tokens": {"values": {"0x2482": "01"}, "unreadable": ["0x661"]},
    "platform_services": {"present": false}
  })", BOARD_AML_DIR);
  std::ifstream In(std::string(BOARD_AML_DIR) + "/plain.aml", std::ios::binary);
  std::vector<uint8_t> Plain{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  EXPECT_EQ(B.AcpiSetup.Acpi.Dsdt, Plain);
  EXPECT_EQ(B.AcpiSetup.Acpi.Tables, std::vector<std::string>{"FACP"});
  EXPECT_EQ(B.AcpiSetup.Acpi.FadtLength, 40u);
  EXPECT_EQ(B.AcpiSetup.OnboardLan.Bar0, 0xFE00000Cu);
  EXPECT_EQ(B.AcpiSetup.OnboardLan.Bar1, 1u);
  EXPECT_EQ(B.AcpiSetup.OnboardLan.StationAddress[5], 0x55);
  ASSERT_EQ(B.AcpiSetup.Tokens.Count, 1u);
  EXPECT_EQ(B.AcpiSetup.Tokens.Tokens[0].Token, 0x2482u);
  EXPECT_EQ(B.AcpiSetup.Tokens.Tokens[0].Value[0], 0x01);
  EXPECT_TRUE(B.AcpiSetup.Tokens.Tokens[0].Readable) << "\"unreadable\" names 0x661, which the values replaced";
  EXPECT_FALSE(B.AcpiSetup.PlatformServices.Present);
  EXPECT_THAT(WriteBoardFile(B), HasSubstr("\"dsdt\": \"plain.aml\""));
  EXPECT_THAT(WriteBoardFile(B), HasSubstr("\"fadt_length\": 40"));
}

// The tokens reach the store's plan in the order of their numbers, whatever order the file gives,
// with only the tokens "unreadable" names marked so, and come back through the template unchanged;
// the count limit holds for a description built in code as for a file.
TEST(AcpiSetupSections, TokensReachThePlanInNumberOrderAndSurviveTheTemplate) {
  BoardDescription B = ParseBoardFile(
      R"({"tokens": {"values": {"0x661": "02", "16": "0a0b", "0x2482": "00"}, "unreadable": ["0x661", "0x5"]}})");
  const struct {
    uint32_t Token;
    bool Readable;
    std::vector<uint8_t> Value;
  } Want[] = {{0x10, true, {0x0A, 0x0B}}, {0x661, false, {0x02}}, {0x2482, true, {0x00}}};
  auto Check = [&](const models::TokenStorePlan &T) {
    ASSERT_EQ(T.Count, 3u);
    for (size_t I = 0; I < 3; ++I) {
      SCOPED_TRACE(I);
      EXPECT_EQ(T.Tokens[I].Token, Want[I].Token);
      EXPECT_EQ(T.Tokens[I].Readable, Want[I].Readable);
      EXPECT_EQ(std::vector<uint8_t>(T.Tokens[I].Value, T.Tokens[I].Value + T.Tokens[I].Size), Want[I].Value);
    }
  };
  Check(B.AcpiSetup.Tokens);
  SCOPED_TRACE("read back from the template");
  Check(ParseBoardFile(WriteBoardFile(B)).AcpiSetup.Tokens);

  std::map<uint32_t, std::vector<uint8_t>> Seventeen;
  for (uint32_t I = 0; I < 17; ++I) Seventeen[I] = {0};
  EXPECT_THROW(TokenStoreOf(Seventeen), std::invalid_argument);
  Seventeen.erase(0);
  EXPECT_EQ(TokenStoreOf(Seventeen).Count, 16u);
  EXPECT_THROW(TokenStoreOf({{1, {}}}), std::invalid_argument);
  EXPECT_THROW(TokenStoreOf({{1, std::vector<uint8_t>(65)}}), std::invalid_argument);
}

// Every value of the onboard LAN controller, each but "present" unlike its default, comes back through the
// template as given.
TEST(AcpiSetupSections, TheOnboardLanValuesSurviveTheTemplate) {
  BoardDescription B = ParseBoardFile(R"({"onboard_lan": {"vendor_id": "0x1234", "device_id": "0x5678",
      "class_code": "0x020001", "revision": 7, "command": "0x0006", "bar0": "0xFD00000C", "bar1": "0x1",
      "window_size": "0x46", "station_address": "00-11-22-33-44-55"}})");
  const OnboardLanBoard Want = B.AcpiSetup.OnboardLan;
  EXPECT_EQ(Want.VendorId, 0x1234);
  EXPECT_EQ(Want.ClassCode, 0x020001u);
  EXPECT_EQ(Want.Revision, 7);
  EXPECT_EQ(Want.WindowSize, 0x46u);
  const OnboardLanBoard Got = ParseBoardFile(WriteBoardFile(B)).AcpiSetup.OnboardLan;
  for (const models::Field &F : OnboardLanFields) {
    EXPECT_EQ(models::LoadField(&Got, F), models::LoadField(&Want, F)) << F.Key;
    // "present" stays: the reference board's device records name the controller's function.
    if (std::string(F.Key) != "present") {
      EXPECT_NE(models::LoadField(&Want, F), F.Default) << F.Key;
    }
  }
  EXPECT_EQ(Got.StationAddress, Want.StationAddress);
  EXPECT_THAT([] { ParseBoardFile(R"({"onboard_lan": {"window_size": "0x45"}})"); },
              ::testing::ThrowsMessage<std::exception>(HasSubstr("$.onboard_lan.window_size")));
}

}  // namespace
}  // namespace sim
