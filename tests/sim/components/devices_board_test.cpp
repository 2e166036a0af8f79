// The board file's "devices" section: refusals name the field, locations must name a PCI function,
// and raw slot bytes and the busy-for-ever controller read back as given.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/board/board_file.h"

namespace sim {
namespace {

using ::testing::StartsWith;

TEST(DevicesSection, RefusesWithTheFieldsPath) {
  const std::pair<const char *, const char *> Cases[] = {
      {R"({"devices": {"slots": {}}})", "$.devices.slots: unknown field"},
      {R"({"devices": {"slot_table": {"records": [{"slot_number": 1}]}}})", "$.devices.slot_table.records[0].bridge: missing"},
      {R"({"devices": {"slot_table": {"records": [{"bridge": [0, 256, 0]}]}}})", "$.devices.slot_table.records[0].bridge[1]:"},
      {R"({"devices": {"board_controller": {"busy_reads": "always"}}})", "$.devices.board_controller.busy_reads:"},
      {R"({"devices": {"controllers_ready": {"targets": ["0:1E.0"]}}})", "$.devices.controllers_ready.targets[0]: no function at 00:1e.0"},
      {R"({"devices": {"controllers_ready": {"from": "timer"}}})", "$.devices.controllers_ready.from:"},
      {R"({"devices": {"pci_io": {"failures": [{"location": "0:1F.2", "member": "Pci.Write"}]}}})", "$.devices.pci_io.failures[0].member:"},
      {R"({"devices": {"legacy_platform_link": {"query": "guesses"}}})", "$.devices.legacy_platform_link.query:"},
      {R"({"devices": {"legacy_platform_link": {"status": "EFI_SUCCESS"}}})", "$.devices.legacy_platform_link.status:"},
      {R"({"devices": {"storage_group_members": [{"tpl": "application"}]}})", "$.devices.storage_group_members[0].tpl:"},
      {R"({"pci": [], "devices": {"device_records": {"records": [{"location": "2:00.0"}]}}})", "$.devices.device_records.records[0].location: no function"},
  };
  for (const auto &[Text, Path] : Cases) {
    try {
      (void)ParseBoardFile(Text);
      ADD_FAILURE() << "accepted: " << Text;
    } catch (const BoardFileError &E) {
      EXPECT_THAT(E.what(), StartsWith(Path)) << Text;
    }
  }
}

TEST(DevicesSection, RawSlotBytesAndAControllerBusyForEverReadBack) {
  BoardDescription B = ParseBoardFile(R"({"devices": {"board_controller": {"busy_reads": "forever"},
      "slot_table": {"terminated": false, "records": [{"entry_tag": "0x8000000000000000", "bridge": ["0xFF", 0, 7], "slot_number": 255}]}}})");
  BoardDescription Again = ParseBoardFile(WriteBoardFile(B));
  for (const BoardDescription *D : {&B, &Again}) {
    EXPECT_TRUE(D->Devices.BoardController.BusyForever);
    EXPECT_FALSE(D->Devices.Slots.Terminated);
    ASSERT_EQ(D->Devices.Slots.Records.size(), 1u);
    const SlotRecordDescription &R = D->Devices.Slots.Records[0];
    EXPECT_EQ(R.EntryTag, 0x8000000000000000ull);
    EXPECT_EQ(R.BridgeBus, 0xFF);
    EXPECT_EQ(R.BridgeFunction, 7);
    EXPECT_EQ(R.SlotNumber, 255);
  }
}

}  // namespace
}  // namespace sim
