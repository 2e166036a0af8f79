// Tiano stream encoder: a hash-chain match finder with lazy evaluation turns the input into
// literals and copies (length 3..256, distance = offset - 1); each block of up to 65536 codes is
// written with its own canonical codes, sets of one symbol in the single-symbol form.
#include "tools/tiano_encoder/tiano_encoder.h"

#include <algorithm>
#include <stdexcept>

#include "tools/tiano_encoder/huffman_lengths.h"

namespace tiano {
namespace {

constexpr unsigned CharSetSize = 510;
constexpr unsigned ExtraSetSize = 19;
constexpr unsigned PositionSetSize = 31;
constexpr unsigned MinMatch = 3;
constexpr unsigned MaxMatch = 256;
constexpr unsigned CopyLengthBias = 253;  // symbol = length + 253
constexpr unsigned MaxCodeLength = 16;
constexpr unsigned MaxBlockCodes = 65536;
// Up to 2^20 chain heads (4 MiB): few foreign 3-byte values per chain on large inputs; small
// inputs take fewer, about two heads per input byte, so that they need not clear 4 MiB.
constexpr unsigned MaxHashBits = 20;
constexpr unsigned MinHashBits = 8;
// Once a copy this long is in hand, the lazy look one byte ahead searches a quarter of the chain.
constexpr unsigned GoodLength = 16;

// Cost guesses in bits for choosing between literals and a copy: a literal about 7 bits, a copy
// about 9 bits plus the distance's extra bits. A copy must save bits to be taken.
constexpr int LiteralBitsGuess = 7;
constexpr int CopyBitsGuess = 9;

struct Code {
  uint16_t Symbol;    // 0..255 literal, 256..509 copy of Symbol - 253 bytes
  uint32_t Distance;  // copies only: source is Distance + 1 bytes back
};

unsigned PositionSymbol(uint32_t Distance) {
  return Distance < 2 ? Distance : 32 - static_cast<unsigned>(__builtin_clz(Distance));
}

int CopyGain(unsigned Length, uint32_t Distance) {
  unsigned P = PositionSymbol(Distance);
  return static_cast<int>(Length) * LiteralBitsGuess - CopyBitsGuess - static_cast<int>(P > 1 ? P - 1 : 0);
}

// MSB-first bit output; a counting sink only adds up the bits, to price a block.
class BitSink {
 public:
  explicit BitSink(bool CountOnly = false) : CountOnly(CountOnly) {}
  uint64_t BitCount() const { return Counted; }
  void Put(uint32_t Value, unsigned Width) {
    Counted += Width;
    if (CountOnly) {
      return;
    }
    for (unsigned Done = 0; Done < Width;) {
      unsigned Take = std::min(Width - Done, 32u);
      uint64_t Part = (static_cast<uint64_t>(Value) >> (Width - Done - Take)) & ((1ull << Take) - 1);
      Acc = (Acc << Take) | Part;
      Bits += Take;
      Done += Take;
      while (Bits >= 8) {
        Bits -= 8;
        Out.push_back(static_cast<uint8_t>(Acc >> Bits));
      }
    }
  }
  std::vector<uint8_t> Finish() {
    if (Bits > 0) {
      Out.push_back(static_cast<uint8_t>(Acc << (8 - Bits)));
      Bits = 0;
    }
    return std::move(Out);
  }

 private:
  bool CountOnly;
  uint64_t Counted = 0;
  std::vector<uint8_t> Out;
  uint64_t Acc = 0;
  unsigned Bits = 0;
};

// Hash chains over the window: Head holds the latest position of each 3-byte hash, Prev the
// position before it with the same hash (positions + 1, 0 meaning none).
class MatchFinder {
 public:
  MatchFinder(const uint8_t *Data, size_t Size, const EncoderSettings &S)
      : Data(Data), Size(Size), S(S), WindowMask((1u << S.WindowBits) - 1), HashBits(ChooseHashBits(Size)),
        Head(1u << HashBits, 0),
        Prev(std::min<size_t>(Size, 1u << S.WindowBits), 0) {}

  void Insert(size_t Pos) {
    if (Pos + MinMatch > Size) {
      return;
    }
    uint32_t H = Hash(Pos);
    Prev[Pos & WindowMask] = Head[H];
    Head[H] = static_cast<uint32_t>(Pos + 1);
  }

  // Best copy at Pos (already inserted): longest, then nearest; Length 0 when none pays.
  Code Find(size_t Pos, unsigned &Length, unsigned MaxTries) const {
    Length = 0;
    Code Best = {0, 0};
    size_t Limit = std::min<size_t>(MaxMatch, Size - Pos);
    if (Limit < MinMatch) {
      return Best;
    }
    int BestGain = 0;
    uint32_t Candidate = Prev[Pos & WindowMask];
    for (unsigned Tries = 0; Candidate != 0 && Tries < MaxTries; ++Tries) {
      size_t From = Candidate - 1;
      size_t Offset = Pos - From;
      if (Offset > WindowMask) {
        break;
      }
      if (Data[From + Length] == Data[Pos + Length] && Data[From] == Data[Pos] && Data[From + 1] == Data[Pos + 1]) {
        unsigned L = MatchLength(From, Pos, Limit);
        if (L >= MinMatch) {
          int Gain = CopyGain(L, static_cast<uint32_t>(Offset - 1));
          if (Gain > BestGain) {
            BestGain = Gain;
            Length = L;
            Best = {static_cast<uint16_t>(L + CopyLengthBias), static_cast<uint32_t>(Offset - 1)};
            if (L >= S.NiceLength || L == Limit) {
              break;
            }
          }
        }
      }
      uint32_t Next = Prev[From & WindowMask];
      if (Next >= Candidate) {
        break;  // the slot was reused by a newer position: the chain has left the window
      }
      Candidate = Next;
    }
    return Best;
  }

 private:
  static unsigned ChooseHashBits(size_t Size) {
    unsigned Bits = MinHashBits;
    while (Bits < MaxHashBits && (size_t{1} << Bits) < 2 * Size) {
      ++Bits;
    }
    return Bits;
  }

  uint32_t Hash(size_t Pos) const {
    uint32_t V = Data[Pos] | Data[Pos + 1] << 8 | Data[Pos + 2] << 16;
    return (V * 2654435761u) >> (32 - HashBits);
  }

  unsigned MatchLength(size_t From, size_t Pos, size_t Limit) const {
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

  const uint8_t *Data;
  size_t Size;
  const EncoderSettings &S;
  uint32_t WindowMask;
  unsigned HashBits;
  std::vector<uint32_t> Head;
  std::vector<uint32_t> Prev;
};

// Literals and copies of the whole input, by lazy matching: a copy found at Pos is deferred by
// one byte while the copy at Pos + 1 saves more.
std::vector<Code> ParseInput(const uint8_t *Data, size_t Size, const EncoderSettings &S) {
  std::vector<Code> Codes;
  Codes.reserve(Size / 4 + 16);
  MatchFinder Finder(Data, Size, S);
  size_t Pos = 0;
  if (Size > 0) {
    Finder.Insert(0);
  }
  unsigned Length = 0;
  Code Current = Finder.Find(0, Length, S.MaxChainLength);
  while (Pos < Size) {
    if (Length == 0) {
      Codes.push_back({Data[Pos], 0});
      ++Pos;
      if (Pos < Size) {
        Finder.Insert(Pos);
        Current = Finder.Find(Pos, Length, S.MaxChainLength);
      }
      continue;
    }
    if (Length < S.NiceLength && Pos + 1 < Size) {
      Finder.Insert(Pos + 1);
      unsigned NextLength = 0;
      Code Next = Finder.Find(Pos + 1, NextLength, Length >= GoodLength ? S.MaxChainLength / 4 + 1 : S.MaxChainLength);
      if (NextLength != 0 && CopyGain(NextLength, Next.Distance) > CopyGain(Length, Current.Distance) + LiteralBitsGuess) {
        Codes.push_back({Data[Pos], 0});
        ++Pos;
        Current = Next;
        Length = NextLength;
        continue;
      }
      Codes.push_back(Current);
      for (size_t I = Pos + 2; I < Pos + Length; ++I) {
        Finder.Insert(I);
      }
    } else {
      Codes.push_back(Current);
      for (size_t I = Pos + 1; I < Pos + Length; ++I) {
        Finder.Insert(I);
      }
    }
    Pos += Length;
    Length = 0;
    if (Pos < Size) {
      Finder.Insert(Pos);
      Current = Finder.Find(Pos, Length, S.MaxChainLength);
    }
  }
  return Codes;
}

unsigned UsedCount(const std::vector<uint8_t> &Lengths) {
  unsigned Count = 0;
  for (unsigned S = 0; S < Lengths.size(); ++S) {
    if (Lengths[S] != 0) {
      Count = S + 1;
    }
  }
  return Count;
}

unsigned SoleSymbol(const std::vector<uint32_t> &Frequencies, unsigned &Used) {
  unsigned Sole = 0;
  Used = 0;
  for (unsigned S = 0; S < Frequencies.size(); ++S) {
    if (Frequencies[S] != 0) {
      Sole = S;
      ++Used;
    }
  }
  return Sole;
}

// An extra-set or position-set length: 3 bits below 7, else 7, (length - 7) ones and a zero.
void PutShortLength(BitSink &W, unsigned Length) {
  if (Length < 7) {
    W.Put(Length, 3);
    return;
  }
  W.Put(7, 3);
  for (unsigned I = 7; I < Length; ++I) {
    W.Put(1, 1);
  }
  W.Put(0, 1);
}

// The extra or position set's lengths (count, lengths, and for the extra set the zero-run field
// after the third length), or the single-symbol form when the set has at most one symbol.
void PutShortLengths(BitSink &W, const std::vector<uint32_t> &Frequencies, const std::vector<uint8_t> &Lengths,
                     bool ExtraSet) {
  unsigned Used;
  unsigned Sole = SoleSymbol(Frequencies, Used);
  if (Used <= 1) {
    W.Put(0, 5);
    W.Put(Sole, 5);
    return;
  }
  unsigned Count = UsedCount(Lengths);
  W.Put(Count, 5);
  for (unsigned I = 0; I < Count;) {
    PutShortLength(W, Lengths[I++]);
    if (ExtraSet && I == 3) {
      unsigned Zeros = 0;
      while (Zeros < 3 && I + Zeros < Count && Lengths[I + Zeros] == 0) {
        ++Zeros;
      }
      W.Put(Zeros, 2);
      I += Zeros;
    }
  }
}

// Character/length lengths as extra-set symbols: 0 one zero, 1 3..18 zeros (4 bits), 2 20..531
// zeros (9 bits), s >= 3 length s - 2. Each item is the symbol and its extra bits.
struct ExtraItem {
  uint8_t Symbol;
  uint16_t Bits;
};

std::vector<ExtraItem> CharLengthItems(const std::vector<uint8_t> &Lengths, unsigned Count) {
  std::vector<ExtraItem> Items;
  for (unsigned I = 0; I < Count;) {
    if (Lengths[I] != 0) {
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

void PutBlock(BitSink &W, const Code *Codes, size_t Count) {
  std::vector<uint32_t> CharFreq(CharSetSize, 0), PositionFreq(PositionSetSize, 0);
  for (size_t I = 0; I < Count; ++I) {
    ++CharFreq[Codes[I].Symbol];
    if (Codes[I].Symbol >= 256) {
      ++PositionFreq[PositionSymbol(Codes[I].Distance)];
    }
  }
  std::vector<uint8_t> CharLengths = BuildCodeLengths(CharFreq, MaxCodeLength);
  std::vector<uint8_t> PositionLengths = BuildCodeLengths(PositionFreq, MaxCodeLength);
  unsigned CharUsed;
  unsigned CharSole = SoleSymbol(CharFreq, CharUsed);

  W.Put(static_cast<uint32_t>(Count % MaxBlockCodes), 16);
  if (CharUsed == 1) {
    std::vector<uint32_t> NoExtra(ExtraSetSize, 0);
    PutShortLengths(W, NoExtra, {}, true);
    W.Put(0, 9);
    W.Put(CharSole, 9);
  } else {
    unsigned CharCount = UsedCount(CharLengths);
    std::vector<ExtraItem> Items = CharLengthItems(CharLengths, CharCount);
    std::vector<uint32_t> ExtraFreq(ExtraSetSize, 0);
    for (auto &Item : Items) {
      ++ExtraFreq[Item.Symbol];
    }
    std::vector<uint8_t> ExtraLengths = BuildCodeLengths(ExtraFreq, MaxCodeLength);
    PutShortLengths(W, ExtraFreq, ExtraLengths, true);
    unsigned ExtraUsed;
    (void)SoleSymbol(ExtraFreq, ExtraUsed);
    std::vector<uint16_t> ExtraCodes = BuildCanonicalCodes(ExtraLengths);
    W.Put(CharCount, 9);
    for (auto &Item : Items) {
      if (ExtraUsed > 1) {
        W.Put(ExtraCodes[Item.Symbol], ExtraLengths[Item.Symbol]);
      }
      if (Item.Symbol == 1) {
        W.Put(Item.Bits, 4);
      } else if (Item.Symbol == 2) {
        W.Put(Item.Bits, 9);
      }
    }
  }
  PutShortLengths(W, PositionFreq, PositionLengths, false);
  unsigned PositionUsed;
  (void)SoleSymbol(PositionFreq, PositionUsed);

  std::vector<uint16_t> CharCodes = BuildCanonicalCodes(CharLengths);
  std::vector<uint16_t> PositionCodes = BuildCanonicalCodes(PositionLengths);
  for (size_t I = 0; I < Count; ++I) {
    const Code &C = Codes[I];
    if (CharUsed > 1) {
      W.Put(CharCodes[C.Symbol], CharLengths[C.Symbol]);
    }
    if (C.Symbol < 256) {
      continue;
    }
    unsigned P = PositionSymbol(C.Distance);
    if (PositionUsed > 1) {
      W.Put(PositionCodes[P], PositionLengths[P]);
    }
    if (P >= 2) {
      W.Put(C.Distance - (1u << (P - 1)), P - 1);
    }
  }
}

// Literal bytes as identity-coded blocks: the extra set is the single symbol 10 (length 8), so
// the 256 literal lengths of 8 take no bits, and each literal's code is its own byte. Such a
// block costs 45 header bits, and decoders can take its codes as raw bytes.
constexpr unsigned IdentityExtraSymbol = 8 + 2;
constexpr unsigned IdentityHeaderBits = 16 + 5 + 5 + 9 + 5 + 5;

void PutIdentityBlocks(BitSink &W, const uint8_t *Data, size_t Size) {
  for (size_t Done = 0; Done < Size;) {
    size_t Count = std::min<size_t>(Size - Done, MaxBlockCodes);
    W.Put(static_cast<uint32_t>(Count % MaxBlockCodes), 16);  // codes in the block
    W.Put(0, 5);                                               // extra set: single symbol
    W.Put(IdentityExtraSymbol, 5);
    W.Put(256, 9);                                             // 256 literal lengths, 0 bits each
    W.Put(0, 5);                                               // position set: single symbol 0
    W.Put(0, 5);
    for (size_t I = 0; I < Count; ++I) {
      W.Put(Data[Done + I], 8);
    }
    Done += Count;
  }
}

// Block boundaries: runs of at least RunBlockCodes identical codes (free space: copies of 256
// at distance 0) get blocks of their own, whose sets are single symbols and whose codes take no
// bits; the codes between them go in blocks of up to BlockCodes.
constexpr size_t RunBlockCodes = 32;

std::vector<std::pair<size_t, size_t>> SplitBlocks(const std::vector<Code> &Codes, size_t BlockCodes) {
  std::vector<std::pair<size_t, size_t>> Blocks;
  auto AddRange = [&](size_t From, size_t To, size_t Limit) {
    for (size_t I = From; I < To; I += Limit) {
      Blocks.push_back({I, std::min(Limit, To - I)});
    }
  };
  size_t Pending = 0;
  for (size_t I = 0; I < Codes.size();) {
    size_t J = I + 1;
    while (J < Codes.size() && Codes[J].Symbol == Codes[I].Symbol &&
           (Codes[I].Symbol < 256 || Codes[J].Distance == Codes[I].Distance)) {
      ++J;
    }
    if (J - I >= RunBlockCodes) {
      AddRange(Pending, I, BlockCodes);
      AddRange(I, J, MaxBlockCodes);
      Pending = J;
    }
    I = J;
  }
  AddRange(Pending, Codes.size(), BlockCodes);
  return Blocks;
}

void PutLittleEndian32(std::vector<uint8_t> &Out, size_t At, uint32_t V) {
  for (int I = 0; I < 4; ++I) {
    Out[At + I] = static_cast<uint8_t>(V >> (8 * I));
  }
}

}  // namespace

std::vector<uint8_t> CompressTiano(const uint8_t *Data, size_t Size, const EncoderSettings &Settings) {
  if (Size > 0xFFFFFFFFu) {
    throw std::length_error("input of 4 GiB or more");
  }
  EncoderSettings S = Settings;
  S.WindowBits = std::clamp(S.WindowBits, 8u, 30u);
  S.BlockCodes = std::clamp(S.BlockCodes, 1u, MaxBlockCodes);
  S.NiceLength = std::clamp(S.NiceLength, MinMatch, MaxMatch);
  S.MaxChainLength = std::max(S.MaxChainLength, 1u);

  std::vector<Code> Codes = ParseInput(Data, Size, S);
  BitSink W;
  size_t Covered = 0;  // input bytes the blocks so far stand for
  for (auto [I, Count] : SplitBlocks(Codes, S.BlockCodes)) {
    size_t Bytes = 0;
    for (size_t J = I; J < I + Count; ++J) {
      Bytes += Codes[J].Symbol < 256 ? 1 : Codes[J].Symbol - CopyLengthBias;
    }
    // Where coding does not pay (data already compressed), the bytes go out as they are.
    BitSink Price(true);
    PutBlock(Price, Codes.data() + I, Count);
    uint64_t IdentityBits = 8 * Bytes + IdentityHeaderBits * ((Bytes + MaxBlockCodes - 1) / MaxBlockCodes);
    if (IdentityBits <= Price.BitCount()) {
      PutIdentityBlocks(W, Data + Covered, Bytes);
    } else {
      PutBlock(W, Codes.data() + I, Count);
    }
    Covered += Bytes;
  }
  std::vector<uint8_t> Bits = W.Finish();
  std::vector<uint8_t> Out(8 + Bits.size());
  PutLittleEndian32(Out, 0, static_cast<uint32_t>(Bits.size()));
  PutLittleEndian32(Out, 4, static_cast<uint32_t>(Size));
  std::copy(Bits.begin(), Bits.end(), Out.begin() + 8);
  return Out;
}

}  // namespace tiano
