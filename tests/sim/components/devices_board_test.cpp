// The board file's "devices" section: the slot table's flags, raw slot bytes, the busy-for-ever
// controller and the peer's output read back as given (its refusals are in
// board_file_refusals_test.cpp).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driver/platform/rendezvous_peer_protocol.h"
#include "sim/board/board_file.h"
#include "sim/board/board_plan.h"
#include "sim/simulator.h"

namespace sim {
namespace {

TEST(DevicesSection, TheSlotFlagsRawSlotBytesAndAControllerBusyForEverReadBack) {
  BoardDescription B = ParseBoardFile(R"({"devices": {"board_controller": {"busy_reads": "forever"},
      "slot_table": {"present": false, "null_interface": true, "null_table": true, "terminated": false, "records": [{"entry_tag": "0x8000000000000000", "bridge": ["0xFF", 0, 7], "slot_number": 255}]}}})");
  BoardDescription Again = ParseBoardFile(WriteBoardFile(B));
  for (const BoardDescription *D : {&B, &Again}) {
    EXPECT_TRUE(D->Devices.BoardController.BusyForever);
    // Each flag differs from its default, so that one read into, or written from, the wrong field shows.
    EXPECT_FALSE(D->Devices.Slots.Table.Present);
    EXPECT_TRUE(D->Devices.Slots.Table.NullInterface);
    EXPECT_TRUE(D->Devices.Slots.Table.NullTable);
    EXPECT_FALSE(D->Devices.Slots.Table.Terminated);
    ASSERT_EQ(D->Devices.Slots.Records.size(), 1u);
    const SlotRecordDescription &R = D->Devices.Slots.Records[0];
    EXPECT_EQ(R.EntryTag, 0x8000000000000000ull);
    EXPECT_EQ(R.BridgeBus, 0xFF);
    EXPECT_EQ(R.BridgeFunction, 7);
    EXPECT_EQ(R.SlotNumber, 255);
  }
  // The plan takes the flags as they are and points at the records.
  std::unique_ptr<HeldBoardPlan> Held = MakeBoardPlan(B);
  const models::SlotTablePlan &P = Held->Plan.Slots;
  EXPECT_FALSE(P.Present);
  EXPECT_TRUE(P.NullInterface);
  EXPECT_TRUE(P.NullTable);
  EXPECT_FALSE(P.Terminated);
  ASSERT_EQ(P.Count, 1u);
  EXPECT_EQ(P.Records[0].EntryTag, 0x8000000000000000ull);
  EXPECT_EQ(P.Records[0].SlotNumber, 255);
}

// The peer's output value: read from the board file, written into the template, and left by
// PeerQuery in its caller's output; the reference board's is 0x5EE5.
TEST(DevicesSection, ThePeersOutputReachesTheQuerysCaller) {
  EXPECT_EQ(ReferenceBoard().Devices.Peer.Output, 0x5EE5u);
  BoardDescription B = ParseBoardFile(R"({"devices": {"rendezvous_peer": {"output": "0x123456789"}}})");
  EXPECT_EQ(B.Devices.Peer.Output, 0x123456789u);
  EXPECT_NE(WriteBoardFile(B).find(R"("output": "0x123456789")"), std::string::npos);
  EXPECT_EQ(ParseBoardFile(WriteBoardFile(B)).Devices.Peer.Output, 0x123456789u);
  Simulator S(B);
  S.Boot();
  VOID *Interface = nullptr;
  ASSERT_EQ(S.Fw().LocateProtocol(&RendezvousPeerProtocolGuid, nullptr, &Interface), EFI_SUCCESS);
  auto *Peer = static_cast<RENDEZVOUS_PEER_PROTOCOL *>(Interface);
  UINT64 Output = 0;
  EXPECT_EQ(Peer->PeerQuery(Peer, &Output), EFI_SUCCESS);
  EXPECT_EQ(Output, 0x123456789u);
}

}  // namespace
}  // namespace sim
