// Copy candidates for the cost-based parse: chains of all earlier positions with the same 6-byte
// hash, walked nearest first up to a bounded number of candidates, after the near tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/tiano_encoder/match_common.h"

namespace tiano {

class ChainMatchFinder {
 public:
  ChainMatchFinder(const uint8_t *Data, size_t Size, unsigned WindowBits);

  // Every position is inserted once, in increasing order; a search at Pos comes before Pos is
  // inserted and sees the positions below it.
  void Insert(size_t Pos) {
    Near.Insert(Data, Pos, Size);
    if (Pos + 8 > Size) {
      return;
    }
    uint32_t H = ChainIndex(Pos);
    Prev[Pos & WindowMask] = Chain[H];
    Chain[H] = static_cast<uint32_t>(Pos + 1);
  }

  // Copies at Pos of increasing length, each the nearest found for its length, up to MaxTries
  // chain candidates; stops at NiceLength. Writes at most MaxMatch - MinMatch + 1 matches.
  size_t FindAll(size_t Pos, unsigned MaxTries, unsigned NiceLength, Match *Out) const;

 private:
  uint32_t ChainIndex(size_t Pos) const { return static_cast<uint32_t>(Hash6(Load64(Data, Pos)) >> (64 - HashBits)); }

  const uint8_t *Data;
  size_t Size;
  uint32_t WindowMask;
  unsigned HashBits;
  NearTables Near;
  std::vector<uint32_t> Chain;  // latest position + 1 of each hash, 0 meaning none
  std::vector<uint32_t> Prev;   // the position before it in its chain, indexed by position modulo the window
};

}  // namespace tiano
