// Blocks of the bit stream: the histogram of a run of codes, the canonical codes chosen for it,
// its exact size in bits, and its bits. A block of literals only can also go out identity-coded.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/tiano_encoder/lz_codes.h"

namespace tiano {

// MSB-first bit output. Widths up to 32 bits.
class BitSink {
 public:
  void Put(uint32_t Value, unsigned Width) {
    Acc = (Acc << Width) | (Value & ((uint64_t{1} << Width) - 1));
    Bits += Width;
    if (Bits >= 32) {
      Bits -= 32;
      uint32_t Word = static_cast<uint32_t>(Acc >> Bits);
      Out.insert(Out.end(), {static_cast<uint8_t>(Word >> 24), static_cast<uint8_t>(Word >> 16),
                             static_cast<uint8_t>(Word >> 8), static_cast<uint8_t>(Word)});
    }
  }
  std::vector<uint8_t> Finish();

 private:
  std::vector<uint8_t> Out;
  uint64_t Acc = 0;
  unsigned Bits = 0;
};

struct BlockHistogram {
  std::array<uint32_t, CharSetSize> Char{};
  std::array<uint32_t, PositionSetSize> Position{};

  void Add(const Code &C) {
    ++Char[C.Symbol];
    if (IsCopy(C)) {
      ++Position[PositionSymbol(C.Distance)];
    }
  }
  void Add(const BlockHistogram &Other);
};

// One set's code: lengths, canonical codes, and the symbol count (a set of at most one symbol is
// written in the single-symbol form and its codes take no bits).
struct SetCode {
  std::vector<uint8_t> Lengths;
  std::vector<uint16_t> Codes;
  unsigned Used = 0;  // symbols of nonzero frequency
  unsigned Sole = 0;  // the last of them
};

struct BlockPlan {
  SetCode Char, Position, Extra;
  struct ExtraItem {  // one entry of the character/length lengths: an extra-set symbol and its bits
    uint8_t Symbol;
    uint16_t Bits;
  };
  std::vector<ExtraItem> CharLengthItems;
  uint64_t HeaderBits = 0;  // count, extra, character/length and position sets
};

BlockPlan PlanBlock(const BlockHistogram &H);

// The block's size in bits: header, codes and distance extra bits.
uint64_t BlockBits(const BlockPlan &Plan, const BlockHistogram &H);

void PutBlock(BitSink &W, const BlockPlan &Plan, const Code *Codes, size_t Count);

// Literal bytes as identity-coded blocks of up to 65536 codes each: every literal's code is its
// own byte, and decoders can take such codes as raw bytes.
void PutIdentityBlocks(BitSink &W, const uint8_t *Data, size_t Size);
uint64_t IdentityBits(size_t Size);

}  // namespace tiano
