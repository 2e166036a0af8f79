// The board file's "devices" section: raw slot bytes and the busy-for-ever controller read back as
// given (its refusals are in board_file_refusals_test.cpp).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/board/board_file.h"

namespace sim {
namespace {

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
