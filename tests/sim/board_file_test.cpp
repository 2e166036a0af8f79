// Board files: every refusal names the field by its JSON path; the template reads back as the board.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/board/board_file.h"

namespace sim {
namespace {

using ::testing::StartsWith;

struct BadBoard {
  const char *Text;
  const char *Path;  // the message starts with this
};

TEST(BoardFile, RefusesWithTheFieldsPath) {
  const BadBoard Cases[] = {
      {R"({"setpu": {}})", "$.setpu: unknown field"},
      {R"({"setup": {"bytes": {"500": 256}}})", "$.setup.bytes.500: value 0x100 is above"},
      {R"({"setup": {"bytes": {"1009": 1}}})", "$.setup.bytes.1009:"},
      {R"({"setup": {"size": "many"}})", "$.setup.size: expected an unsigned integer"},
      {R"({"pcd": {"present": 1}})", "$.pcd.present: expected true or false"},
      {R"({"pcd": {"pci_express_base": "0xB0001000"}})", "$.pcd.pci_express_base: must be aligned"},
      {R"({"firmware": {"profile": "other"}})", "$.firmware.profile:"},
      {R"({"memory": {"ram_base": "0x80000", "ram_size": 4096}})", "$.memory.ram_base:"},
      {R"({"memory": {"ram_base": "0xFFFFF000", "ram_size": 8192}})", "$.memory.ram_size:"},
      // Locations are lspci's, all in hex.
      {R"({"pci": [{"location": "0:20.0"}]})", "$.pci[0].location: bus above ff, device above 1f"},
      {R"({"pci": [{"location": "100:00.0"}]})", "$.pci[0].location: bus above ff"},  // decimal 100 is no hex byte
      {R"({"pci": [{"location": "0001:00:19.0"}]})", "$.pci[0].location: the board has only segment 0"},
      {R"({"pci": [{"location": "00:19.8"}]})", "$.pci[0].location: bus above ff, device above 1f or function above 7"},
      {R"({"pci": [{"location": "00:19"}]})", "$.pci[0].location: not a location"},
      {R"({"pci": [{"location": "0x0:0x19.0"}]})", "$.pci[0].location: not a location"},
      {R"({"pci": [{"location": "0:0:00:19.0"}]})", "$.pci[0].location: not a location"},
      {R"({"pci": [{"location": " 00:19.0"}]})", "$.pci[0].location: not a location"},
      {R"({"onboard_lan": {"station_address": "00:11:22:33:44"}})", "$.onboard_lan.station_address: expected six bytes"},
      {R"({"onboard_lan": {"station_address": "00:11-22:33:44:55"}})", "$.onboard_lan.station_address: expected six bytes"},
      {R"({"onboard_lan": {"station_address": "0:011:22:33:44:55"}})", "$.onboard_lan.station_address: expected six bytes"},
      {R"({"$schema": 1})", "$.$schema: expected a string"},
      // A key given twice would otherwise leave one of the two values unread.
      {R"({"name": "a", "name": "b"})", "$.name: given twice in one object"},
      {R"({"pci": [{"location": "0:19.0"}, {"location": "0:1F.2", "location": "0:1F.5"}]})", "$.pci[1].location: given twice"},
      {R"({"setup": {"bytes": {"500": 1, "500": 2}}})", "$.setup.bytes.500: given twice"},
      {R"({"script": [[], {"step": "entry", "tpl": "notify", "tpl": "callback"}]})", "$.script[1].tpl: given twice"},
      // A fault on a name nothing consults would never fire.
      {R"({"faults": [{"service": "NoSuchService", "status": "EFI_DEVICE_ERROR"}]})", "$.faults[0].service: no service or component member \"NoSuchService\""},
      {R"({"faults": [{"service": "allocatepages", "status": "EFI_DEVICE_ERROR"}]})", "$.faults[0].service: no service"},
      // A "pci" list replaces the reference board's whole; the lists that still name the reference
      // board's functions (kept defaults or given entries) are refused at the entry.
      {R"({"pci": [{"location": "0:1F.2"}]})", "$.devices.controllers_ready.targets[1]: the reference board's entry names 00:1f.5"},
      {R"({"pci": [{"location": "0:1F.2"}, {"location": "0:1F.5"}]})", "$.devices.device_records.records[1].location: the reference board's entry names 02:00.0"},
      {R"({"pci": [{"location": "0:1F.2"}, {"location": "0:1F.5"}, {"location": "2:00.0"}]})", "$.devices.slot_table.records[0].bridge: the reference board's entry names 00:1c.0"},
      {R"({"pci": [{"location": "0:1F.2"}, {"location": "0:1F.5"}, {"location": "2:00.0"}],
           "devices": {"slot_table": {"records": []}}})", "$.legacy.bbs[2]: the reference board's entry names 00:1f.1"},
      {R"({"pci": [{"location": "0:1F.1"}], "devices": {"slot_table": {"records": []}, "controllers_ready": {"targets": []},
           "device_records": {"records": []}}})", "$.devices.legacy_platform_link.handle: the reference board's entry names 00:1f.2"},
      {R"({"onboard_lan": {"present": false}})", "$.devices.device_records.records[0].location: the reference board's entry names 00:19.0"},
      {R"({"devices": {"slot_table": {"records": [{"bridge": "0:1E.0"}]}}})", "$.devices.slot_table.records[0].bridge: no function at 00:1e.0"},
      {R"({"pci": [{"location": "0:19.0"}, {"location": "0:19.0"}]})", "$.pci[1].location: a second function"},
      {R"({"pci": [{"location": "0:19.0", "config": {"0x0E": 1}}]})", "$.pci[0].config.0x0E:"},
      {R"({"pci": [{"location": "0:19.0", "bars": [1,2,3,4,5,6,7]}]})", "$.pci[0].bars:"},
      {R"({"faults": [{"service": "AllocatePages", "status": "EFI_SUCCESS"}]})", "$.faults[0].status:"},
      {R"({"faults": [{"service": "AllocatePages", "status": "EFI_NOPE"}]})", "$.faults[0].status: unknown status"},
      {R"({"script": [{"step": "entry"}, {"step": "milestone-d"}]})", "$.script[1].step: unknown step"},
      {R"({"script": [{"step": "milestone-a"}]})", "$.script: the script must hold one \"entry\" step"},
      {R"({"script": [{"step": "entry"}, {"step": "entry"}]})", "$.script[1]: the entry point runs exactly once"},
      {R"({"script": [{"step": "entry", "tpl": "high"}]})", "$.script[0].tpl:"},
      {R"({"script": [{"step": "entry"}, {"step": "legacy-boot", "count": -1}]})", "$.script[1].count: must not be negative"},
      // Windows are checked once every section is read, against the board's final address map.
      {R"({"onboard_lan": {"bar0": "0x7E000000"}})", "$.onboard_lan.bar0: the LAN register window [0x7E000000, 0x7E020000) overlaps the system RAM"},
      {R"({"onboard_lan": {"bar0": "0xF0000"}})", "$.onboard_lan.bar0: the LAN register window [0xF0000, 0x110000) overlaps the F segment"},
      {R"({"pcd": {"pci_express_base": "0xF0000000"}})", "$.onboard_lan.bar0: the LAN register window [0xFE000000, 0xFE020000) overlaps the PCI Express"},
      {R"({"onboard_lan": {"bar0": "0xFFFFFFF4", "bar1": "0xFFFFFFFF"}})", "$.onboard_lan.bar0: the LAN register window runs past the top"},
      {R"([1, 2])", "$: expected an object"},
      {R"({"name": )", "$: not valid JSON"},
      {R"({"setup": {"size": 1e999}})", "$: not valid JSON"},  // a number no field can hold
  };
  for (const auto &C : Cases) {
    try {
      (void)ParseBoardFile(C.Text);
      ADD_FAILURE() << "accepted: " << C.Text;
    } catch (const BoardFileError &E) {
      EXPECT_THAT(E.what(), StartsWith(C.Path)) << C.Text;
    }
  }
}

TEST(BoardFile, TheTemplateReadsBackAsTheReferenceBoard) {
  BoardDescription Reference = ReferenceBoard();
  BoardDescription Read = ParseBoardFile(WriteBoardFile(Reference));
  EXPECT_EQ(WriteBoardFile(Read), WriteBoardFile(Reference));
  EXPECT_EQ(*Read.Setup, *Reference.Setup);
  EXPECT_EQ(Read.Script.size(), Reference.Script.size());
}

TEST(BoardFile, ReadsLocationsAndMacAddressesInTheirUsualForms) {
  BoardDescription B = ParseBoardFile(R"({"$schema": "board.schema.json",
      "pci": [{"location": "0000:00:1f.2"}, {"location": "00:1F.5"}, {"location": "10:00.0"}, {"location": "2:0.0"},
              {"location": "0:1c.0"}, {"location": "0:1C.2"}, {"location": "0:1C.3"}, {"location": "0:1C.4"},
              {"location": "0:1F.1"}],
      "onboard_lan": {"station_address": "00:1B:21:a4:5c:6d"},
      "faults": [{"service": "Pci.Read", "call": 2, "status": "EFI_DEVICE_ERROR"}]})");
  ASSERT_EQ(B.Pci.size(), 9u);
  EXPECT_EQ(B.Pci[0].Location, (PciLocation{0, 0x1F, 2}));
  EXPECT_EQ(B.Pci[2].Location, (PciLocation{0x10, 0, 0}));  // lspci's 10:00.0 is bus 16
  EXPECT_EQ(B.Pci[3].Location, (PciLocation{2, 0, 0}));     // a bus below 10 reads as it always did
  EXPECT_EQ(B.AcpiSetup.OnboardLan.StationAddress, (std::array<uint8_t, 6>{0x00, 0x1B, 0x21, 0xA4, 0x5C, 0x6D}));
  for (const char *Mac : {"00-1b-21-a4-5c-6d", "001b21a45c6d", "00 1b 21 a4 5c 6d"}) {
    std::string Text = std::string(R"({"onboard_lan": {"station_address": ")") + Mac + "\"}}";
    EXPECT_EQ(ParseBoardFile(Text).AcpiSetup.OnboardLan.StationAddress, B.AcpiSetup.OnboardLan.StationAddress) << Mac;
  }
  // The template writes lspci's form, which reads back as the same function.
  EXPECT_NE(WriteBoardFile(B).find(R"("location": "10:00.0")"), std::string::npos);
  EXPECT_EQ(ParseBoardFile(WriteBoardFile(B)).Pci[2].Location, (PciLocation{0x10, 0, 0}));
}

TEST(BoardFile, AnEmptyPciListModelsNoFunctionsAndKeepsTheReferences) {
  // The boards that also run on a real machine leave its functions to it.
  BoardDescription B = ParseBoardFile(R"({"pci": []})");
  EXPECT_TRUE(B.Pci.empty());
  EXPECT_EQ(B.Devices.ControllersReady.Targets.size(), ReferenceBoard().Devices.ControllersReady.Targets.size());
}

TEST(BoardFile, AcceptsHexAndDecimalAndANullSetup) {
  BoardDescription B = ParseBoardFile(R"({"setup": null, "pcd": {"pci_express_base": 0},
      "script": [{"step": "entry"}, {"step": "milestone-a", "count": 2, "tpl": "callback"}]})");
  EXPECT_FALSE(B.Setup.has_value());
  EXPECT_EQ(B.PciExpressBase, 0u);
  ASSERT_EQ(B.Script.size(), 2u);
  EXPECT_EQ(B.Script[1].Count, 2u);
  EXPECT_EQ(B.Script[1].Tpl, TPL_CALLBACK);
  BoardDescription C = ParseBoardFile(R"({"setup": {"size": "0x3F1", "bytes": {"0x1F4": "0x7", "566": 2}}})");
  EXPECT_EQ((*C.Setup)[500], 7);
  EXPECT_EQ((*C.Setup)[566], 2);
  EXPECT_EQ(C.Setup->size(), 1009u);
}

}  // namespace
}  // namespace sim
