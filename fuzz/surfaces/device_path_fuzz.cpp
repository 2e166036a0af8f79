// The CD-ROM's device path as the platform's handle database would hand it over, with the BBS
// entry that names it. Input: [0] the entry's SubClass, [1] Bus, [2] Device, [3] Function; the rest
// is the path, repeated to fill a buffer of 64 KiB (the walk's bound lies inside it; the simulator
// puts the buffer flush against a guard page). The reference board boots with that path on the
// CD-ROM's handle through milestone-a and ready-to-boot, so the descriptor is filled from it; the
// boot keeps the firmware invariants.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sim/components/legacy_board.h"
#include "sim/simulator.h"
#include "sim/sweep/fault_sweep.h"

namespace {

constexpr size_t PathBufferSize = 0x10000;
constexpr size_t EntryBytes = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size <= EntryBytes) {
    return 0;
  }
  sim::BoardDescription Board = sim::ReferenceBoard();
  sim::BbsEntryDescription *Cd = nullptr;
  for (auto &E : Board.Legacy.Bbs) {
    if (E.DeviceType == sim::BbsCdRom) {
      Cd = &E;
      break;
    }
  }
  if (Cd == nullptr) {
    std::abort();  // the reference board always has one
  }
  Cd->SubClass = Data[0];
  Cd->Bus = Data[1];
  Cd->Device = Data[2];
  Cd->Function = Data[3];
  std::vector<uint8_t> Path(PathBufferSize);
  for (size_t I = 0; I < PathBufferSize; ++I) {
    Path[I] = Data[EntryBytes + I % (Size - EntryBytes)];
  }
  Board.Legacy.DevicePaths[Cd->DevicePath] = Path;
  Board.Script = {{"entry"}, {"milestone-a"}, {"ready-to-boot"}};
  sim::Simulator S(Board);
  S.Boot();
  if (!sim::CheckSweepBoot(S, Board, nullptr).empty()) {
    std::abort();
  }
  return 0;
}
