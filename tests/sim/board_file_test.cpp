// Board files: the template reads back as the reference board; locations, MAC addresses and numbers
// read in their usual forms. What is refused is in board_file_refusals_test.cpp.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/board/board_file.h"

namespace sim {
namespace {


TEST(BoardFile, TheTemplateReadsBackAsTheReferenceBoard) {
  BoardDescription Reference = ReferenceBoard();
  BoardDescription Read = ParseBoardFile(WriteBoardFile(Reference));
  EXPECT_EQ(WriteBoardFile(Read), WriteBoardFile(Reference));
  EXPECT_EQ(*Read.Setup, *Reference.Setup);
  EXPECT_EQ(Read.Script.size(), Reference.Script.size());
}

// "$schema" and "name" open the template, then the machine, the boot and the board's parts.
TEST(BoardFile, TheTemplateStartsWithItsSchemaAndName) {
  std::string Text = WriteBoardFile(ReferenceBoard());
  std::vector<size_t> At;
  for (const char *Key : {"$schema", "name", "firmware", "memory", "pcd", "setup", "pci", "faults", "script", "legacy",
                          "acpi", "onboard_lan", "tokens", "platform_services", "devices"}) {
    At.push_back(Text.find("\n  \"" + std::string(Key) + "\":"));
    EXPECT_NE(At.back(), std::string::npos) << Key;
  }
  EXPECT_TRUE(std::is_sorted(At.begin(), At.end()));
  EXPECT_EQ(Text.find(R"({
  "$schema": "boards/schema/board.schema.json",
  "name": "reference",)"), 0u);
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

// The parts read through their field tables, every field away from its default: the values land
// in the plan records, and the template writes them so that they read back the same.
TEST(BoardFile, TabledPartsReadBackAsWritten) {
  BoardDescription B = ParseBoardFile(R"({
      "platform_services": {"present": false, "invoke_service_status": "EFI_DEVICE_ERROR"},
      "devices": {
        "controllers_ready": {"from": "notification", "targets": ["no-pci-io", "00:1f.5"]},
        "rendezvous_peer": {"present": false, "status": "EFI_NOT_READY", "output": 7},
        "legacy_platform_link": {"link": false, "query": "replaces-pointer", "handle": "00:1f.5", "status": "EFI_ABORTED"},
        "storage_group_members": [{"tpl": "notify"}, {}],
        "device_records": {"from": "notification",
                           "records": [{"location": "02:00.0", "flag": "0x80", "pci_io": false, "null_interface": true}]}}})");
  const DevicesBoard &D = B.Devices;
  EXPECT_FALSE(B.AcpiSetup.PlatformServices.Present);
  EXPECT_EQ(B.AcpiSetup.PlatformServices.InvokeServiceStatus, EFI_DEVICE_ERROR);
  EXPECT_TRUE(D.ControllersReady.FromNotification);
  ASSERT_EQ(D.ControllersReady.Count, 2u);
  EXPECT_FALSE(D.ControllersReady.Targets[0].OnPciFunction);
  EXPECT_TRUE(D.ControllersReady.Targets[1].OnPciFunction);
  EXPECT_EQ(D.ControllersReady.Targets[1].At.Function, 5);
  EXPECT_FALSE(D.Peer.Present);
  EXPECT_EQ(D.Peer.Status, EFI_NOT_READY);
  EXPECT_EQ(D.Peer.Output, 7u);
  EXPECT_FALSE(D.LegacyLink.Link);
  EXPECT_EQ(D.LegacyLink.Query, HandleQueryMode::ReplacesPointer);
  EXPECT_EQ(D.LegacyLink.Handle.Function, 5);
  EXPECT_EQ(D.LegacyLink.FailStatus, EFI_ABORTED);
  ASSERT_EQ(D.StorageGroupMembers.Count, 2u);
  EXPECT_EQ(D.StorageGroupMembers.Tpls[0], TPL_NOTIFY);
  EXPECT_EQ(D.StorageGroupMembers.Tpls[1], TPL_CALLBACK);  // a member's default
  ASSERT_EQ(D.DeviceRecords.Count, 1u);
  EXPECT_TRUE(D.DeviceRecords.FromNotification);
  EXPECT_EQ(D.DeviceRecords.Records[0].At.Bus, 2);
  EXPECT_EQ(D.DeviceRecords.Records[0].Flag, 0x80);
  EXPECT_FALSE(D.DeviceRecords.Records[0].PciIo);
  EXPECT_TRUE(D.DeviceRecords.Records[0].NullInterface);
  // Read back from the template: the same values, written the same way again.
  BoardDescription Again = ParseBoardFile(WriteBoardFile(B));
  EXPECT_EQ(WriteBoardFile(Again), WriteBoardFile(B));
  EXPECT_EQ(Again.Devices.Peer.Output, 7u);
  EXPECT_EQ(Again.Devices.DeviceRecords.Records[0].Flag, 0x80);
  EXPECT_FALSE(Again.Devices.ControllersReady.Targets[0].OnPciFunction);
  EXPECT_EQ(Again.Devices.StorageGroupMembers.Tpls[0], TPL_NOTIFY);
  EXPECT_EQ(Again.Devices.LegacyLink.FailStatus, EFI_ABORTED);
}

TEST(BoardFile, AnEmptyPciListModelsNoFunctionsAndKeepsTheReferences) {
  // The boards that also run on a real machine leave its functions to it.
  BoardDescription B = ParseBoardFile(R"({"pci": []})");
  EXPECT_TRUE(B.Pci.empty());
  EXPECT_EQ(B.Devices.ControllersReady.Count, ReferenceBoard().Devices.ControllersReady.Count);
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
