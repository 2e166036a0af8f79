// The "Setup" record as another component could leave it: any size, any bytes. The reference board
// boots with it through the standard script; no boot may break a firmware invariant, and "Setup"
// is written back only with its station-address bytes changed.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sim/simulator.h"
#include "sim/sweep/fault_sweep.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  sim::BoardDescription Board = sim::ReferenceBoard();
  Board.Setup = std::vector<uint8_t>(Data, Data + (Size > 4096 ? 4096 : Size));
  sim::Simulator S(Board);
  S.Boot();
  if (!sim::CheckSweepBoot(S, Board, nullptr).empty()) {
    std::abort();
  }
  return 0;
}
