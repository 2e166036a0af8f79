// Copy candidates for the default parse: each 6-byte hash bucket keeps, in one row, its 16
// latest positions with an 8-bit check value of the hash each. One row load yields every
// candidate of a search, and the check values rule out most foreign ones without touching the
// data, so a search costs about one cache miss for the row plus the loads of the candidates'
// bytes, which are issued together, instead of a chain's miss per step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/tiano_encoder/match_common.h"

namespace tiano {

class RowMatchFinder {
 public:
  static constexpr unsigned RowEntries = 16;

  RowMatchFinder(const uint8_t *Data, size_t Size, unsigned WindowBits);

  // Every position is inserted once, in increasing order; a search at Pos comes before Pos is
  // inserted and sees the positions below it.
  void Insert(size_t Pos) {
    Near.Insert(Data, Pos, Size);
    if (Pos + 8 > Size) {
      return;
    }
    uint64_t H = Hash6(Load64(Data, Pos));
    size_t Row = RowOf(H);
    unsigned Slot = (Heads[Row] - 1) & (RowEntries - 1);
    Heads[Row] = static_cast<uint8_t>(Slot);
    Positions[Row * RowEntries + Slot] = static_cast<uint32_t>(Pos + 1);
    Checks[Row * RowEntries + Slot] = CheckOf(H);
  }

  // Brings the tables a search at Pos reads into the cache.
  void Prefetch(size_t Pos) const {
    if (Pos + 8 > Size) {
      return;
    }
    Near.Prefetch(Data, Pos);
    size_t Row = RowOf(Hash6(Load64(Data, Pos)));
    __builtin_prefetch(&Heads[Row]);
    __builtin_prefetch(&Checks[Row * RowEntries]);
    __builtin_prefetch(&Positions[Row * RowEntries]);
  }

  // The copy at Pos that saves most by CopyGain, among the near candidates and up to MaxTries
  // (at most 16) of the row's, nearest first; Length 0 when none pays. Stops at a copy of
  // NiceLength bytes.
  Match FindBest(size_t Pos, unsigned MaxTries, unsigned NiceLength) const;

 private:
  size_t RowOf(uint64_t H) const { return static_cast<size_t>(H >> (64 - RowBits)); }
  static uint8_t CheckOf(uint64_t H) { return static_cast<uint8_t>(H >> 24); }

  const uint8_t *Data;
  size_t Size;
  uint32_t WindowMask;
  unsigned RowBits;
  NearTables Near;
  std::vector<uint8_t> Heads;       // per row: the slot of its latest position
  std::vector<uint8_t> Checks;      // per slot: check value of the position's hash
  std::vector<uint32_t> Positions;  // per slot: position + 1, 0 meaning none
};

}  // namespace tiano
