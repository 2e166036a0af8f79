// What the match finders share: the match record, the byte comparison, the hashes and the near
// tables, which hold the latest position of each 3-byte and each 4-byte hash and give the short
// near copies that the deeper structures over longer hashes miss.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/tiano_encoder/lz_codes.h"

namespace tiano {

struct Match {
  unsigned Length;    // 3..256, 0 for none
  uint32_t Distance;  // source is Distance + 1 bytes back
};

// Bytes equal at From and Pos, up to Limit.
inline unsigned MatchLength(const uint8_t *Data, size_t From, size_t Pos, size_t Limit) {
  unsigned L = 0;
  while (L + 8 <= Limit) {
    uint64_t A, B;
    __builtin_memcpy(&A, Data + From + L, 8);
    __builtin_memcpy(&B, Data + Pos + L, 8);
    if (A != B) {
      return L + static_cast<unsigned>(__builtin_ctzll(A ^ B) >> 3);
    }
    L += 8;
  }
  while (L < Limit && Data[From + L] == Data[Pos + L]) {
    ++L;
  }
  return L;
}

// The 8 bytes at Pos (Pos + 8 <= Size) and a 64-bit hash of the first six of them.
inline uint64_t Load64(const uint8_t *Data, size_t Pos) {
  uint64_t V;
  __builtin_memcpy(&V, Data + Pos, 8);
  return V;
}
inline uint64_t Hash6(uint64_t V) { return (V << 16) * 0x9E3779B97F4A7C15ull; }

// A rough guess of the bits a copy saves over literals: a literal about 7 bits, a copy about
// 9 bits plus the distance's extra bits.
constexpr int LiteralBitsGuess = 7;
constexpr int CopyBitsGuess = 9;
inline int CopyGain(unsigned Length, uint32_t Distance) {
  return static_cast<int>(Length) * LiteralBitsGuess - CopyBitsGuess -
         static_cast<int>(PositionExtraBits(PositionSymbol(Distance)));
}

class NearTables {
 public:
  NearTables() : Head3(size_t{1} << Hash3Bits, 0), Head4(size_t{1} << Hash4Bits, 0) {}

  // Head4 only for positions with 8 readable bytes, as the deeper structures.
  void Insert(const uint8_t *Data, size_t Pos, size_t Size) {
    if (Pos + 3 > Size) {
      return;
    }
    Head3[Hash3(Data, Pos)] = static_cast<uint32_t>(Pos + 1);
    if (Pos + 8 <= Size) {
      Head4[Hash4(Load64(Data, Pos))] = static_cast<uint32_t>(Pos + 1);
    }
  }
  void Prefetch(const uint8_t *Data, size_t Pos) const {
    __builtin_prefetch(&Head3[Hash3(Data, Pos)]);
    __builtin_prefetch(&Head4[Hash4(Load64(Data, Pos))]);
  }
  // Positions + 1 of the latest same 3-byte and 4-byte hash (0: none; Near4 0 also when it is
  // Near3 or Pos + 8 > Size).
  void Lookup(const uint8_t *Data, size_t Pos, size_t Size, uint32_t &Near3, uint32_t &Near4) const {
    Near3 = Head3[Hash3(Data, Pos)];
    Near4 = Pos + 8 <= Size ? Head4[Hash4(Load64(Data, Pos))] : 0;
    if (Near4 == Near3) {
      Near4 = 0;
    }
  }

 private:
  static constexpr unsigned Hash3Bits = 16;
  static constexpr unsigned Hash4Bits = 18;
  static uint32_t Hash3(const uint8_t *Data, size_t Pos) {
    uint32_t V = Data[Pos] | Data[Pos + 1] << 8 | Data[Pos + 2] << 16;
    return (V * 2654435761u) >> (32 - Hash3Bits);
  }
  static uint32_t Hash4(uint64_t V) { return (static_cast<uint32_t>(V) * 2654435761u) >> (32 - Hash4Bits); }

  std::vector<uint32_t> Head3;  // positions + 1, 0 meaning none
  std::vector<uint32_t> Head4;
};

}  // namespace tiano
