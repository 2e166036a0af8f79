// The slot table model: each table lies flush against an unreadable page, so a walk that runs past
// a table the board left unterminated faults at once, in every build, instead of reading whatever
// memory follows.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "driver/devices/slot_inventory.h"
#include "sim/simulator.h"
#include "tests/support/boot_helpers.h"

namespace sim {
namespace {

BoardDescription SlotReportBoard(bool Terminated) {
  BoardDescription B = BoardWithScript({"entry", "pci-enumeration-complete"});
  B.Devices.Slots.Table.Terminated = Terminated;
  B.Devices.Slots.Records = {{1, 0xFF, 0xFF, 0xFF, 0}, {1, 0xFF, 0xFF, 0xFF, 1}};
  return B;
}

TEST(SlotTableComponent, ATerminatedTableIsWalkedToItsTerminator) {
  Simulator S(SlotReportBoard(true));
  S.Boot();
  EXPECT_EQ(CachedSlotCount, 2);
}

// The one fault the test accepts: a read in the guard page that begins at the first byte past the
// last record. Any other crash (a null pointer, a wild read, an abort) prints something else, or
// nothing, and fails the match.
const uint8_t *TableEnd = nullptr;

void OnFault(int, siginfo_t *Info, void *) {
  const auto *At = static_cast<const uint8_t *>(Info->si_addr);
  const bool PastTable = At >= TableEnd && At < TableEnd + sysconf(_SC_PAGESIZE);
  const char *Text =
      PastTable ? "fault: a read past the slot table's last record\n" : "fault: a read elsewhere than past the table\n";
  (void)!write(STDERR_FILENO, Text, std::strlen(Text));
  _exit(1);
}

TEST(SlotTableModelDeathTest, AWalkPastAnUnterminatedTableFaultsAtItsEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Simulator S(SlotReportBoard(false));
        const models::SlotTable &Table = S.Models().Slots;
        ASSERT_EQ(Table.RecordCount(), 2u);  // no terminator
        TableEnd = reinterpret_cast<const uint8_t *>(Table.Table() + Table.RecordCount());
        struct sigaction Action = {};
        Action.sa_sigaction = OnFault;
        Action.sa_flags = SA_SIGINFO;
        sigaction(SIGSEGV, &Action, nullptr);
        S.Boot();
      },
      "fault: a read past the slot table's last record");
}

}  // namespace
}  // namespace sim
