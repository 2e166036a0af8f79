/*
 * Turns runs of LZ77 codes into the bits of compressed blocks. PlanBlock derives the codes of the
 * three sets from a histogram and prices the header, BlockBits adds the cost of the body, and
 * PutBlock writes the header and the codes. PutHeader is templated on its sink, so the counted
 * header size and the written header come from the same steps. The plan must cover the codes it is
 * used for, because a symbol it lacks has length 0 and would put no bits.
 */
#include "tools/tiano_encoder/block_writer.h"

#include <algorithm>

#include "tools/tiano_encoder/huffman_lengths.h"

namespace tiano {
namespace {

// Counts bits instead of writing them, to price a block header.
class BitCounter {
 public:
  void Put(uint32_t, unsigned Width) { Count += Width; }
  uint64_t Count = 0;
};

SetCode MakeSetCodeFrom(const std::vector<uint32_t> &F) {
  SetCode S;
  for (unsigned I = 0; I < F.size(); ++I) {
    if (F[I] != 0) {
      // Ends as the highest used symbol, and stays 0 for an empty set, so the single-symbol form
      // has a value to write either way.
      S.Sole = I;
      ++S.Used;
    }
  }
  S.Lengths = BuildCodeLengths(F, MaxCodeLength);
  S.Codes = BuildCanonicalCodes(S.Lengths);
  return S;
}

template <size_t N>
SetCode MakeSetCode(const std::array<uint32_t, N> &Frequencies) {
  return MakeSetCodeFrom(std::vector<uint32_t>(Frequencies.begin(), Frequencies.end()));
}

// One past the last nonzero length, so trailing zeros are never sent; 0 when all lengths are zero.
unsigned LengthCount(const std::vector<uint8_t> &Lengths) {
  unsigned Count = 0;
  for (unsigned S = 0; S < Lengths.size(); ++S) {
    if (Lengths[S] != 0) {
      Count = S + 1;
    }
  }
  return Count;
}

// Character/length lengths as extra-set symbols: 0 one zero, 1 3..18 zeros (4 bits), 2 20..531
// zeros (9 bits), s >= 3 length s - 2.
std::vector<BlockPlan::ExtraItem> CharLengthItems(const std::vector<uint8_t> &Lengths) {
  std::vector<BlockPlan::ExtraItem> Items;
  unsigned Count = LengthCount(Lengths);
  for (unsigned I = 0; I < Count;) {
    if (Lengths[I] != 0) {
      // Lengths 1..16 become symbols 3..18, which just fit the extra set's 19.
      Items.push_back({static_cast<uint8_t>(Lengths[I] + 2), 0});
      ++I;
      continue;
    }
    unsigned Run = 0;
    while (I + Run < Count && Lengths[I + Run] == 0) {
      ++Run;
    }
    I += Run;
    while (Run > 0) {
      // Longest form first: 540 zeros become symbol 2 with bits 511 (531 zeros) and symbol 1 with
      // bits 6 (9 zeros), while 19 zeros become symbol 1 with bits 15 and one symbol 0.
      if (Run >= 20) {
        unsigned Take = std::min(Run, 531u);
        Items.push_back({2, static_cast<uint16_t>(Take - 20)});
        Run -= Take;
      } else if (Run >= 3) {
        unsigned Take = std::min(Run, 18u);
        Items.push_back({1, static_cast<uint16_t>(Take - 3)});
        Run -= Take;
      } else {
        Items.push_back({0, 0});
        --Run;
      }
    }
  }
  return Items;
}

// An extra-set or position-set length: 3 bits below 7, else 7, (length - 7) ones and a zero.
template <class Sink>
void PutShortLength(Sink &W, unsigned Length) {
  if (Length < 7) {
    W.Put(Length, 3);
    return;
  }
  // Length 9 goes out as 111, 11, 0.
  W.Put(7, 3);
  for (unsigned I = 7; I < Length; ++I) {
    W.Put(1, 1);
  }
  W.Put(0, 1);
}

// The extra or position set's lengths (count, lengths, and for the extra set the zero-run field
// after the third length), or the single-symbol form when the set has at most one symbol.
template <class Sink>
void PutShortLengths(Sink &W, const SetCode &Set, bool ExtraSet) {
  if (Set.Used <= 1) {
    W.Put(0, 5);
    W.Put(Set.Sole, 5);
    return;
  }
  unsigned Count = LengthCount(Set.Lengths);
  W.Put(Count, 5);
  for (unsigned I = 0; I < Count;) {
    PutShortLength(W, Set.Lengths[I++]);
    // Lengths 2,0,0,0,0,3 give Count 6: after three lengths the field holds 2 and the loop resumes
    // at index 5. The field is also written, as 0, when Count is exactly 3; a smaller Count never
    // gets here.
    if (ExtraSet && I == 3) {
      unsigned Zeros = 0;
      while (Zeros < 3 && I + Zeros < Count && Set.Lengths[I + Zeros] == 0) {
        ++Zeros;
      }
      W.Put(Zeros, 2);
      I += Zeros;
    }
  }
}

template <class Sink>
void PutHeader(Sink &W, const BlockPlan &Plan, size_t Count) {
  // A full block of 65536 codes does not fit 16 bits and is written as 0.
  W.Put(static_cast<uint32_t>(Count % MaxBlockCodes), 16);
  if (Plan.Char.Used <= 1) {
    PutShortLengths(W, SetCode{}, true);  // no extra set: single symbol 0
    W.Put(0, 9);
    W.Put(Plan.Char.Sole, 9);
  } else {
    PutShortLengths(W, Plan.Extra, true);
    W.Put(LengthCount(Plan.Char.Lengths), 9);
    for (auto &Item : Plan.CharLengthItems) {
      // With a single extra symbol the code takes no bits, but the run bits below are still
      // needed.
      if (Plan.Extra.Used > 1) {
        W.Put(Plan.Extra.Codes[Item.Symbol], Plan.Extra.Lengths[Item.Symbol]);
      }
      if (Item.Symbol == 1) {
        W.Put(Item.Bits, 4);
      } else if (Item.Symbol == 2) {
        W.Put(Item.Bits, 9);
      }
    }
  }
  PutShortLengths(W, Plan.Position, false);
}

constexpr unsigned IdentityExtraSymbol = 8 + 2;  // every literal length 8
// Field widths in the order PutIdentityBlocks writes them, 45 bits in all; the two must change
// together.
constexpr unsigned IdentityHeaderBits = 16 + 5 + 5 + 9 + 5 + 5;

}  // namespace

// Put leaves fewer than 32 bits pending, so up to three whole bytes go out here, then a last one
// padded with zero bits. The output is moved out, so this ends the sink's use.
std::vector<uint8_t> BitSink::Finish() {
  while (Bits >= 8) {
    Bits -= 8;
    Out.push_back(static_cast<uint8_t>(Acc >> Bits));
  }
  if (Bits > 0) {
    Out.push_back(static_cast<uint8_t>(Acc << (8 - Bits)));
    Bits = 0;
  }
  return std::move(Out);
}

void BlockHistogram::Add(const BlockHistogram &Other) {
  for (unsigned I = 0; I < CharSetSize; ++I) {
    Char[I] += Other.Char[I];
  }
  for (unsigned I = 0; I < PositionSetSize; ++I) {
    Position[I] += Other.Position[I];
  }
}

// The order matters: character lengths give the run items, the items' frequencies give the extra
// set, and only then can the header be priced.
BlockPlan PlanBlock(const BlockHistogram &H) {
  BlockPlan Plan;
  Plan.Char = MakeSetCode(H.Char);
  Plan.Position = MakeSetCode(H.Position);
  if (Plan.Char.Used > 1) {
    Plan.CharLengthItems = CharLengthItems(Plan.Char.Lengths);
    std::vector<uint32_t> ExtraFreq(ExtraSetSize, 0);
    for (auto &Item : Plan.CharLengthItems) {
      ++ExtraFreq[Item.Symbol];
    }
    Plan.Extra = MakeSetCodeFrom(ExtraFreq);
  }
  BitCounter Counter;
  // The count field is 16 bits wide whatever its value, so 0 will do.
  PutHeader(Counter, Plan, 0);
  Plan.HeaderBits = Counter.Count;
  return Plan;
}

uint64_t BlockBits(const BlockPlan &Plan, const BlockHistogram &H) {
  uint64_t Bits = Plan.HeaderBits;
  if (Plan.Char.Used > 1) {
    for (unsigned S = 0; S < CharSetSize; ++S) {
      Bits += uint64_t{H.Char[S]} * Plan.Char.Lengths[S];
    }
  }
  for (unsigned P = 0; P < PositionSetSize; ++P) {
    // Distance extra bits are charged even when a lone position symbol makes the code itself free,
    // as PutBlock writes them in both cases.
    Bits += uint64_t{H.Position[P]} * ((Plan.Position.Used > 1 ? Plan.Position.Lengths[P] : 0) + PositionExtraBits(P));
  }
  return Bits;
}

void PutBlock(BitSink &W, const BlockPlan &Plan, const Code *Codes, size_t Count) {
  PutHeader(W, Plan, Count);
  bool CharBits = Plan.Char.Used > 1, PositionBits = Plan.Position.Used > 1;
  for (size_t I = 0; I < Count; ++I) {
    const Code &C = Codes[I];
    if (CharBits) {
      W.Put(Plan.Char.Codes[C.Symbol], Plan.Char.Lengths[C.Symbol]);
    }
    if (!IsCopy(C)) {
      continue;
    }
    unsigned P = PositionSymbol(C.Distance);
    if (PositionBits) {
      W.Put(Plan.Position.Codes[P], Plan.Position.Lengths[P]);
    }
    // Distance 5 has position symbol 3, so 5 - 4 = 1 follows in 2 bits; symbols 0 and 1 are the
    // distance itself.
    if (P >= 2) {
      W.Put(C.Distance - (1u << (P - 1)), P - 1);
    }
  }
}

void PutIdentityBlocks(BitSink &W, const uint8_t *Data, size_t Size) {
  for (size_t Done = 0; Done < Size;) {
    size_t Count = std::min<size_t>(Size - Done, MaxBlockCodes);
    W.Put(static_cast<uint32_t>(Count % MaxBlockCodes), 16);  // codes in the block
    W.Put(0, 5);                                               // extra set: single symbol
    W.Put(IdentityExtraSymbol, 5);
    // With 256 equal lengths of 8, canonical codes count up from 0 in symbol order, which makes
    // each byte its own code.
    W.Put(256, 9);                                             // 256 literal lengths, 0 bits each
    W.Put(0, 5);                                               // position set: single symbol 0
    W.Put(0, 5);
    for (size_t I = 0; I < Count; ++I) {
      W.Put(Data[Done + I], 8);
    }
    Done += Count;
  }
}

uint64_t IdentityBits(size_t Size) {
  // The division rounds up: 65537 bytes take two headers, 90 bits beyond the data. Size 0 costs
  // nothing, matching the loop above, which then writes nothing.
  return 8 * uint64_t{Size} + IdentityHeaderBits * ((Size + MaxBlockCodes - 1) / MaxBlockCodes);
}

}  // namespace tiano
