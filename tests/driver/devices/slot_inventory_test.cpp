// The slot inventory report through the board controller's mailbox: the four-slot sequence, the
// port traffic of one report, the busy controller, the group codes, the slots that are skipped,
// the repeated run and the table that shrinks between runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driver/devices/slot_inventory.h"
#include "driver/platform/pci_access.h"
#include "sim/components/board_controller.h"
#include "sim/components/slot_table_component.h"
#include "tests/driver/devices/device_boards.h"

namespace sim {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Reports as (kind, register 19, register 20, register 21); register 20 and 21 of a summary are
// whatever the previous report left, so summaries are compared as (0, count).
using Sent = std::vector<std::vector<unsigned>>;

// Turns the reports the controller model received into rows that can be compared directly. A
// summary gives two numbers and any other kind four, so registers 20 and 21 of a summary cannot
// cause a false mismatch.
Sent Reports(Simulator &S) {
  Sent Out;
  for (const auto &R : S.Component<BoardController>()->Reports()) {
    if (R.Kind == 0) {
      Out.push_back({0, R.Parameters[0]});
    } else {
      Out.push_back({R.Kind, R.Parameters[0], R.Parameters[1], R.Parameters[2]});
    }
  }
  return Out;
}

// Picks the memory reads that fall in the 256 MiB configuration window at 0xB0000000, which is 1
// MiB for each of 256 buses. The number of loads shows how far the driver went with a slot before
// giving up on it.
std::vector<TraceRecord> EcamLoads(Simulator &S) {
  std::vector<TraceRecord> Out;
  for (const auto &R : S.Log().Accesses()) {
    if (R.What == TraceRecord::Kind::MemRead && R.Address >= 0xB0000000 && R.Address < 0xC0000000) {
      Out.push_back(R);
    }
  }
  return Out;
}

// Replaces both the slot table and the PCI list, so each record's bridge must be among the
// functions passed in, or the slot counts as having no bridge.
BoardDescription SlotBoard(std::vector<SlotRecordDescription> Records, std::vector<PciFunctionDescription> Pci) {
  BoardDescription B = DeviceBoard(std::move(Pci), {"entry", "pci-enumeration-complete"});
  B.Devices.Slots.Records = std::move(Records);
  return B;
}

// Reports follow table order and the summary comes last. Storage reports carry a running index in
// register 19 and the group in register 20, while a kind-6 report has its group in register 19.
// The index counts storage reports, not slots: slot 4 gets index 1 although slot 2 lies between it
// and slot 0.
TEST(SlotInventory, FourSlotsSendTwoIndexedStorageReportsOneOtherAndTheVideoSummary) {
  Simulator S(BoardWithScript({"entry", "pci-enumeration-complete"}));
  S.Boot();
  EXPECT_THAT(Reports(S), ElementsAre(ElementsAre(4, 0, 1, 0),   // slot 0, NVMe: storage #0, group 1
                                      ElementsAre(4, 1, 4, 0),   // slot 4, 01/80: storage #1, group 4
                                      ElementsAre(6, 7, 0, 0),   // slot 7, SAS: group 7
                                      ElementsAre(0, 1)));       // slot 2's VGA device, counted only
  // The terminating record is not part of the count.
  EXPECT_EQ(CachedSlotCount, 4);
  EXPECT_THAT(S.Fw().Violations, IsEmpty());
}

TEST(SlotInventory, OneReportIsFiveRegisterWritesThenTheStatusPollOnTheBytePorts) {
  // Slot 7 alone: a kind-6 report, then the summary without registers 20 and 21.
  BoardDescription B = BoardWithScript({"entry", "pci-enumeration-complete"});
  B.Devices.Slots.Records = {{1, 0, 0x1C, 3, 7}};
  Simulator S(B);
  S.Boot();
  std::vector<std::tuple<TraceRecord::Kind, uint64_t, uint64_t>> Mailbox;
  for (const auto &R : S.Log().Accesses()) {
    if (R.What == TraceRecord::Kind::IoWrite || R.What == TraceRecord::Kind::IoRead) {
      EXPECT_EQ(R.Width, 8u);
      // Accesses to other ports are left out of the sequence but have still passed the width check
      // above.
      if (R.Address == 0x910 || R.Address == 0x911) Mailbox.push_back({R.What, R.Address, R.Value});
    }
  }
  using K = TraceRecord::Kind;
  // Port 0x910 selects a register and 0x911 carries its value. Register 0 takes the submit command
  // 0x57 and reads back as the status, 0 meaning idle. The parameters must be written before the
  // submit, and register 0 is selected again before the poll.
  EXPECT_THAT(Mailbox, ElementsAre(std::tuple{K::IoWrite, 0x910, 0x12}, std::tuple{K::IoWrite, 0x911, 6},  // kind
                                   std::tuple{K::IoWrite, 0x910, 0x13}, std::tuple{K::IoWrite, 0x911, 7},  // group
                                   std::tuple{K::IoWrite, 0x910, 0x14}, std::tuple{K::IoWrite, 0x911, 0},
                                   std::tuple{K::IoWrite, 0x910, 0x15}, std::tuple{K::IoWrite, 0x911, 0},
                                   std::tuple{K::IoWrite, 0x910, 0x00}, std::tuple{K::IoWrite, 0x911, 0x57},  // submit
                                   std::tuple{K::IoWrite, 0x910, 0x00}, std::tuple{K::IoRead, 0x911, 0},   // idle
                                   std::tuple{K::IoWrite, 0x910, 0x12}, std::tuple{K::IoWrite, 0x911, 0},  // summary
                                   std::tuple{K::IoWrite, 0x910, 0x13}, std::tuple{K::IoWrite, 0x911, 0},
                                   std::tuple{K::IoWrite, 0x910, 0x00}, std::tuple{K::IoWrite, 0x911, 0x57},
                                   std::tuple{K::IoWrite, 0x910, 0x00}, std::tuple{K::IoRead, 0x911, 0}));
}

TEST(SlotInventory, EachWaitReadsTheStatusAtMostTenTimesWithOneMillisecondStallsBetween) {
  struct Case {
    unsigned BusyReads;
    bool Forever;
    unsigned Reads;
    unsigned Stalls;
  };
  // A controller busy for 3 reads needs a 4th to be seen idle, with 3 stalls in between. Busy for
  // 9 reads still succeeds on the 10th. One that never becomes idle also stops after 10 reads and
  // 9 stalls, because no stall follows the last read.
  for (const Case &C : {Case{0, false, 1, 0}, Case{3, false, 4, 3}, Case{9, false, 10, 9}, Case{0, true, 10, 9}}) {
    BoardDescription B = BoardWithScript({"entry", "pci-enumeration-complete"});
    B.Devices.BoardController = {C.BusyReads, C.Forever};
    Simulator S(B);
    S.Boot();
    const auto &All = S.Component<BoardController>()->Reports();
    ASSERT_EQ(All.size(), 4u) << "every report goes out, busy or not";
    for (const auto &R : All) {
      EXPECT_EQ(R.StatusReads, C.Reads) << "busy for " << C.BusyReads;
      // Stall counts in microseconds, so 9 stalls put the last status read 9000 after the submit
      // on the simulated clock.
      EXPECT_EQ(R.LastStatusReadAt - R.SubmittedAt, 1000u * C.Stalls) << "busy for " << C.BusyReads;
    }
    auto Stalls = S.Log().Calls("Stall");
    EXPECT_EQ(Stalls.size(), 4u * C.Stalls);
    for (const auto &St : Stalls) EXPECT_EQ(St.Args[0], 1000u);
  }
}

TEST(SlotInventory, SlotNumbersMapToGroupCodes) {
  // The values sit on the edges of the three ranges: slots 0 to 2 give group 1, 3 to 5 give group
  // 4, and 6 and above give group 7, up to the largest byte value.
  const std::pair<uint8_t, unsigned> Cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 4}, {5, 4}, {6, 7}, {255, 7}};
  std::vector<SlotRecordDescription> Records;
  Sent Want;
  for (const auto &[Slot, Group] : Cases) {
    Records.push_back({1, 0, 0x1C, 3, Slot});  // every slot names the SAS controller's root port
    Want.push_back({6, Group, 0, 0});
  }
  Want.push_back({0, 0});
  Simulator S(SlotBoard(Records, {PciRootPort({0, 0x1C, 3}, 4), PciDevice({4, 0, 0}, 0x010700)}));
  S.Boot();
  EXPECT_EQ(Reports(S), Want);
}

TEST(SlotInventory, SlotsWithoutABridgeDeviceOrReportableClassSendOnlyTheSummary) {
  const std::vector<PciFunctionDescription> Pci = {
      PciRootPort({0, 0x1C, 0}, 1), PciDevice({1, 0, 0}, 0x030200),  // 3D controller
      PciRootPort({0, 0x1C, 2}, 2), PciDevice({2, 0, 0}, 0x000100),  // VGA-compatible, built before class codes
      PciRootPort({0, 0x1C, 3}, 3)};                                  // nothing on bus 3
  struct Case {
    const char *What;
    SlotRecordDescription Record;
    unsigned Video;
    size_t EcamLoads;  // vendor ID, secondary bus, four header dwords
  };
  // A bridge field of 0xFF rejects the slot before any configuration read. An absent bridge costs
  // the vendor ID read alone. An empty slot still costs all 6 loads, since its emptiness shows
  // only in the header. In the last case 0x3C & 0x1F is 0x1C and 0x0A & 7 is 2, which leads to the
  // old VGA device behind 0:1C.2 and a video count of 1.
  const Case Cases[] = {
      {"bridge bus 0xFF", {1, 0xFF, 0x1C, 0, 0}, 0, 0},
      {"bridge device 0xFF", {1, 0, 0xFF, 0, 0}, 0, 0},
      {"bridge function 0xFF", {1, 0, 0x1C, 0xFF, 0}, 0, 0},
      {"absent bridge", {1, 0, 0x1D, 0, 0}, 0, 1},
      {"empty slot", {1, 0, 0x1C, 3, 0}, 0, 6},
      {"3D controller", {1, 0, 0x1C, 0, 0}, 0, 6},
      {"old VGA device", {1, 0, 0x1C, 2, 0}, 1, 6},
      {"device and function masked to 5 and 3 bits", {1, 0, 0x3C, 0x0A, 0}, 1, 6},  // 0:1C.2
  };
  for (const Case &C : Cases) {
    Simulator S(SlotBoard({C.Record}, Pci));
    S.Boot();
    // The extra parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(Reports(S), (Sent{{0, C.Video}})) << C.What;
    EXPECT_EQ(EcamLoads(S).size(), C.EcamLoads) << C.What;
  }
}

TEST(SlotInventory, WithoutATableOrInterfaceTheRunSendsTheSummaryOrNothing) {
  struct Case {
    const char *What;
    void (*Change)(SlotTableDescription &);
    size_t Reports;
  };
  const Case Cases[] = {
      {"first record terminates", [](SlotTableDescription &T) { T.Records.clear(); }, 1},
      {"null table", [](SlotTableDescription &T) { T.Table.NullTable = true; }, 1},
      {"no interface", [](SlotTableDescription &T) { T.Table.Present = false; }, 0},
      {"null interface", [](SlotTableDescription &T) { T.Table.NullInterface = true; }, 0},
  };
  for (const Case &C : Cases) {
    BoardDescription B = BoardWithScript({"entry", "pci-enumeration-complete", "pci-enumeration-complete"});
    C.Change(B.Devices.Slots);
    Simulator S(B);
    S.Boot();
    EXPECT_EQ(Reports(S).size(), 2 * C.Reports) << C.What;
    for (const auto &R : Reports(S)) EXPECT_EQ(R, (std::vector<unsigned>{0, 0})) << C.What;
    EXPECT_EQ(CachedSlotCount, 0) << C.What << ": the next run counts again";
  }
}

// The storage index and the video count belong to one run: were either kept between runs, the
// second sequence would start at index 2 or end with a count of 2.
TEST(SlotInventory, ASecondInstallationSendsTheWholeSequenceAgainFromIndexZero) {
  Simulator S(BoardWithScript({"entry", "pci-enumeration-complete", "pci-enumeration-complete"}));
  S.Boot();
  Sent Once = {{4, 0, 1, 0}, {4, 1, 4, 0}, {6, 7, 0, 0}, {0, 1}};
  Sent Twice = Once;
  Twice.insert(Twice.end(), Once.begin(), Once.end());
  EXPECT_EQ(Reports(S), Twice);
}

TEST(SlotInventory, ALaterShorterTableIsWalkedOnlyToItsTerminator) {
  Simulator S(BoardWithScript({"entry", "pci-enumeration-complete"}));
  S.Boot();
  ASSERT_EQ(CachedSlotCount, 4);
  // The platform rebuilds its table with one slot; the cached count of 4 must not walk past it.
  S.Component<SlotTableComponent>()->ReplaceTable({{1, 0, 0x1C, 3, 7}});
  S.Log().Clear();
  S.RunStep({"pci-enumeration-complete"});
  EXPECT_EQ(Reports(S).size(), 6u);
  EXPECT_EQ(Reports(S)[4], (std::vector<unsigned>{6, 7, 0, 0}));
  EXPECT_EQ(Reports(S)[5], (std::vector<unsigned>{0, 0}));
  for (const auto &R : EcamLoads(S)) {
    EXPECT_NE(R.Address, 0xB0000000u) << "the terminator's zero bridge fields (0:00.0) were examined";
  }
  EXPECT_EQ(EcamLoads(S).size(), 6u);
}

TEST(SlotInventory, AnUnterminatedTableIsCountedToAtMost65535Records) {
  BoardDescription B = BoardWithScript({"entry", "pci-enumeration-complete"});
  B.Devices.Slots.Table.Terminated = false;
  B.Devices.Slots.Records.assign(65535, {1, 0xFF, 0xFF, 0xFF, 0});
  B.Devices.Slots.Records.push_back({1, 0, 0x1C, 3, 7});  // record 65535: beyond the count
  B.Devices.Slots.Records.push_back({1, 0, 0x1C, 3, 7});
  Simulator S(B);
  S.Boot();
  EXPECT_EQ(CachedSlotCount, 65535);
  EXPECT_EQ(Reports(S), (Sent{{0, 0}}));
}

}  // namespace
}  // namespace sim
