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
  EXPECT_EQ(B.AcpiSetup.Tokens.Values.size(), 1u);
  EXPECT_EQ(B.AcpiSetup.Tokens.Unreadable.count(0x661), 1u);
  EXPECT_FALSE(B.AcpiSetup.PlatformServices.Present);
  EXPECT_THAT(WriteBoardFile(B), HasSubstr("\"dsdt\": \"plain.aml\""));
  EXPECT_THAT(WriteBoardFile(B), HasSubstr("\"fadt_length\": 40"));
}

}  // namespace
}  // namespace sim
