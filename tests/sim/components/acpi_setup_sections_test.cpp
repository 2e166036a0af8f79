// The board-file sections "acpi", "onboard_lan", "tokens" and "platform_services": refusals name
// the field, a DSDT file is read relative to the board file, and the values reach the description.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "sim/board/board_file.h"

namespace sim {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(AcpiSetupSections, RefusesWithTheFieldsPath) {
  const std::pair<const char *, const char *> Cases[] = {
      {R"({"acpi": {"dsdt": "missing.aml"}})", "$.acpi.dsdt: cannot read"},
      {R"({"acpi": {"dsdt": "plain.asl"}})", "$.acpi.dsdt:"},  // ASL text: its "Length" exceeds the file
      {R"({"acpi": {"tables": ["FACP", "DSDTX"]}})", "$.acpi.tables[1]: a signature has four characters"},
      {R"({"acpi": {"fadt_dsdt_field": "0x1000"}})", "$.acpi.fadt_dsdt_field:"},
      {R"({"acpi": {"fadt_length": 35}})", "$.acpi.fadt_length: a table is at least its 36-byte header"},
      {R"({"acpi": {"fadt_length": 277}})", "$.acpi.fadt_length:"},
      {R"({"onboard_lan": {"station_address": "0011223344"}})", "$.onboard_lan.station_address: expected six bytes"},
      {R"({"onboard_lan": {"bar0": "0x100000000"}})", "$.onboard_lan.bar0:"},
      {R"({"onboard_lan": {"window_size": 16}})", "$.onboard_lan.window_size:"},
      {R"({"tokens": {"values": {"0x661": ""}}})", "$.tokens.values.0x661: a token holds at least one byte"},
      {R"({"tokens": {"unreadable": "0x661"}})", "$.tokens.unreadable: expected an array"},
      {R"({"platform_services": {"invoke_service_status": "EFI_NOPE"}})", "$.platform_services.invoke_service_status:"},
  };
  for (const auto &[Text, Path] : Cases) {
    try {
      (void)ParseBoardFile(Text, BOARD_ASL_DIR);
      ADD_FAILURE() << "accepted: " << Text;
    } catch (const BoardFileError &E) {
      EXPECT_THAT(E.what(), StartsWith(Path)) << Text;
    }
  }
}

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
