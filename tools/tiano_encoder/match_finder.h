// Copy candidates over a large window: chains of earlier positions with the same 6-byte hash,
// walked nearest first up to a bounded number of candidates, and tables of the latest position
// of each 3-byte and 4-byte hash for the short near copies that the chains miss.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/tiano_encoder/lz_codes.h"

namespace tiano {

struct Match {
  unsigned Length;    // 3..256
  uint32_t Distance;  // source is Distance + 1 bytes back
};

class MatchFinder {
 public:
  MatchFinder(const uint8_t *Data, size_t Size, unsigned WindowBits);

  // Every position is inserted once, in increasing order; a search at Pos comes before Pos is
  // inserted and sees the positions below it.
  void Insert(size_t Pos) {
    if (Pos + 3 > Size) {
      return;
    }
    Head3[Hash3(Pos)] = static_cast<uint32_t>(Pos + 1);
    if (Pos + 8 > Size) {
      return;
    }
    uint64_t V;
    __builtin_memcpy(&V, Data + Pos, 8);
    Head4[Hash4(V)] = static_cast<uint32_t>(Pos + 1);
    uint32_t H = ChainHash(V);
    Prev[Pos & WindowMask] = Chain[H];
    Chain[H] = static_cast<uint32_t>(Pos + 1);
  }

  // Brings the table entries of a position about to be searched into the cache.
  void Prefetch(size_t Pos) const {
    if (Pos + 8 <= Size) {
      uint64_t V;
      __builtin_memcpy(&V, Data + Pos, 8);
      __builtin_prefetch(&Head3[Hash3(Pos)]);
      __builtin_prefetch(&Head4[Hash4(V)]);
      __builtin_prefetch(&Chain[ChainHash(V)]);
    }
  }

  // The copy at Pos that saves most by a rough bit guess (see CopyGain); Length 0 when none pays.
  // Stops at a copy of NiceLength bytes.
  Match FindBest(size_t Pos, unsigned MaxTries, unsigned NiceLength) const;

  // Copies at Pos of increasing length, each the nearest found for its length, up to MaxTries
  // chain candidates; stops at NiceLength. Writes at most MaxMatch - MinMatch + 1 matches.
  size_t FindAll(size_t Pos, unsigned MaxTries, unsigned NiceLength, Match *Out) const;

 private:
  uint32_t Hash3(size_t Pos) const {
    uint32_t V = Data[Pos] | Data[Pos + 1] << 8 | Data[Pos + 2] << 16;
    return (V * 2654435761u) >> (32 - Hash3Bits);
  }
  static uint32_t Hash4(uint64_t V) { return (static_cast<uint32_t>(V) * 2654435761u) >> (32 - Hash4Bits); }
  uint32_t ChainHash(uint64_t V) const {
    return static_cast<uint32_t>(((V << (64 - 8 * ChainHashBytes)) * 0x9E3779B97F4A7C15ull) >> (64 - HashBits));
  }
  unsigned MatchLength(size_t From, size_t Pos, size_t Limit) const;

  static constexpr unsigned Hash3Bits = 16;
  static constexpr unsigned Hash4Bits = 18;
  static constexpr unsigned ChainHashBytes = 6;

  const uint8_t *Data;
  size_t Size;
  uint32_t WindowMask;
  unsigned HashBits;
  std::vector<uint32_t> Head3;  // positions + 1, 0 meaning none
  std::vector<uint32_t> Head4;
  std::vector<uint32_t> Chain;  // heads of the chains
  std::vector<uint32_t> Prev;   // indexed by position modulo the window
};

// A rough guess of the bits a copy saves over literals: a literal about 7 bits, a copy about
// 9 bits plus the distance's extra bits.
constexpr int LiteralBitsGuess = 7;
constexpr int CopyBitsGuess = 9;
inline int CopyGain(unsigned Length, uint32_t Distance) {
  return static_cast<int>(Length) * LiteralBitsGuess - CopyBitsGuess -
         static_cast<int>(PositionExtraBits(PositionSymbol(Distance)));
}

}  // namespace tiano
