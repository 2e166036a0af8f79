// The slot table model: each table lies flush against an unreadable page, so a walk that runs past
// a table the board left unterminated faults at once, in every build, instead of reading whatever
// memory follows.
#include <gtest/gtest.h>

#include "driver/devices/slot_inventory.h"
#include "sim/simulator.h"
#include "tests/support/boot_helpers.h"

namespace sim {
namespace {

BoardDescription SlotReportBoard(bool Terminated) {
  BoardDescription B = BoardWithScript({"entry", "pci-enumeration-complete"});
  B.Devices.Slots.Terminated = Terminated;
  B.Devices.Slots.Records = {{1, 0xFF, 0xFF, 0xFF, 0}, {1, 0xFF, 0xFF, 0xFF, 1}};
  return B;
}

TEST(SlotTableComponent, ATerminatedTableIsWalkedToItsTerminator) {
  Simulator S(SlotReportBoard(true));
  S.Boot();
  EXPECT_EQ(CachedSlotCount, 2);
}

TEST(SlotTableModelDeathTest, AWalkPastAnUnterminatedTableFaults) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Simulator S(SlotReportBoard(false));
        S.Boot();
      },
      "");
}

}  // namespace
}  // namespace sim
