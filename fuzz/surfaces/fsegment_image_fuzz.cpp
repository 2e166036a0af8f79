// The legacy BIOS image as the platform places it in the F segment before the boot: the input is
// the 64 KiB image from 0xF0000 (a shorter input is padded with zeros, a longer one cut). The
// reference board boots with it through milestone-a (the identity stamp) and ready-to-boot (the
// optical drive descriptor); the boot keeps the firmware invariants.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "driver/platform/legacy_image_layout.h"
#include "sim/simulator.h"
#include "sim/sweep/fault_sweep.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  sim::BoardDescription Board = sim::ReferenceBoard();
  Board.Legacy.ImageFile.assign(FSegmentSize, 0);
  for (size_t I = 0; I < Size && I < FSegmentSize; ++I) {
    Board.Legacy.ImageFile[I] = Data[I];
  }
  Board.Legacy.ImagePath = "(fuzz input)";
  Board.Script = {{"entry"}, {"milestone-a"}, {"ready-to-boot"}, {"legacy-boot"}};
  sim::Simulator S(Board);
  S.Boot();
  if (!sim::CheckSweepBoot(S, Board, nullptr).empty()) {
    std::abort();
  }
  return 0;
}
