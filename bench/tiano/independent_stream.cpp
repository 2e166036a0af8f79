// Greedy LZ77 parse over hash chains, then per block canonical codes from the encoder library's
// length builder, written in the stream layout the decoder reads.
#include "bench/tiano/independent_stream.h"

#include <algorithm>
#include <stdexcept>

#include "tools/tiano_encoder/huffman_lengths.h"

namespace bench {
namespace {

// Turns a buffer into a stream in two passes: ParseGreedy splits the whole input into literals and
// copies, then PutBlock takes that list slice by slice, counts its symbols, builds codes for them
// and writes both. One BitWriter runs through all blocks, so a block can start in the middle of a
// byte and the order of Put calls is the format. A set with at most one used symbol travels as an
// empty length vector plus that symbol, and its uses cost no bits.
constexpr unsigned MinMatch = 3;
constexpr unsigned MaxMatch = 256;
constexpr unsigned CharSymbols = 510;
constexpr unsigned ExtraSymbols = 19;
constexpr unsigned PositionSymbols = 31;
constexpr unsigned MaxCodeLength = 16;
// Copy lengths 3..256 become symbols 256..509, directly after the 256 literals, which gives the
// 510 symbols of the set.
constexpr unsigned CopyLengthBias = 253;

struct Code {
  uint16_t Symbol;    // literal byte, or 253 + copy length
  uint32_t Distance;  // copy offset less one
};

class BitWriter {
 public:
  // Writes the highest bit first: Put(5, 3) appends 1, 0, 1. A width of 0 appends nothing, which
  // tokens without extra bits rely on.
  void Put(uint32_t Value, unsigned Width) {
    for (unsigned I = Width; I-- > 0;) {
      Pending = Pending << 1 | ((Value >> I) & 1);
      if (++Filled == 8) {
        Bytes.push_back(static_cast<uint8_t>(Pending));
        Pending = 0;
        Filled = 0;
      }
    }
  }
  // Pads the last byte with zero bits and moves the buffer out, so this must be the last call.
  std::vector<uint8_t> Finish() {
    if (Filled != 0) {
      Put(0, 8 - Filled);
    }
    return std::move(Bytes);
  }

 private:
  std::vector<uint8_t> Bytes;
  uint32_t Pending = 0;
  unsigned Filled = 0;
};

std::vector<Code> ParseGreedy(const uint8_t *Data, size_t Size, const IndependentStreamSettings &S) {
  constexpr unsigned HashBits = 16;
  // Head holds the newest position of each hash and Prev the one before it with the same hash; -1
  // ends a chain.
  std::vector<int64_t> Head(1u << HashBits, -1), Prev(Size, -1);
  auto Hash = [&](size_t I) {
    uint32_t V = Data[I] | Data[I + 1] << 8 | Data[I + 2] << 16;
    return (V * 2654435761u) >> (32 - HashBits);
  };
  auto Insert = [&](size_t I) {
    // The last two positions have no three bytes to hash and stay out of the chains.
    if (I + MinMatch <= Size) {
      uint32_t H = Hash(I);
      Prev[I] = Head[H];
      Head[H] = static_cast<int64_t>(I);
    }
  };
  const size_t Window = size_t{1} << S.WindowBits;
  std::vector<Code> Codes;
  size_t I = 0;
  while (I < Size) {
    unsigned BestLength = 0;
    size_t BestOffset = 0;
    if (I + MinMatch <= Size) {
      size_t Limit = std::min<size_t>(MaxMatch, Size - I);
      int64_t Candidate = Head[Hash(I)];
      for (unsigned Step = 0; Candidate >= 0 && Step < S.ChainLength; ++Step) {
        size_t C = static_cast<size_t>(Candidate);
        // Chains run from newer to older positions, so the first one outside the window ends the
        // search.
        if (I - C > Window) {
          break;
        }
        unsigned Length = 0;
        // The source may run into the bytes being matched: in ten equal bytes, position 1 matches
        // at offset 1 for length 9.
        while (Length < Limit && Data[C + Length] == Data[I + Length]) {
          ++Length;
        }
        // Strictly longer, so among equal lengths the nearest one wins and gets the smaller
        // distance.
        if (Length > BestLength) {
          BestLength = Length;
          BestOffset = I - C;
        }
        Candidate = Prev[C];
      }
    }
    if (BestLength >= MinMatch) {
      Codes.push_back({static_cast<uint16_t>(CopyLengthBias + BestLength), static_cast<uint32_t>(BestOffset - 1)});
      // Positions inside the copy are inserted too, so that later matches can start there. This
      // happens after the search, or a position would find itself.
      for (unsigned K = 0; K < BestLength; ++K) {
        Insert(I + K);
      }
      I += BestLength;
    } else {
      Codes.push_back({Data[I], 0});
      Insert(I);
      ++I;
    }
  }
  return Codes;
}

// The slot is the bit width of the distance: 0 and 1 map to themselves, 2..3 to slot 2, 4..7 to
// slot 3. The 31 slots cover distances below 2^30, so WindowBits must not exceed 30.
unsigned PositionSlot(uint32_t Distance) {
  return Distance < 2 ? Distance : 32 - static_cast<unsigned>(__builtin_clz(Distance));
}

// Lengths of a set, or an empty vector when at most one symbol is used (written as a
// single-symbol set instead). Sets the used symbol in Single.
std::vector<uint8_t> LengthsOf(const std::vector<uint32_t> &Frequencies, unsigned &Single) {
  unsigned Used = 0;
  // Stays 0 when nothing is used, as for the positions of a block without copies.
  Single = 0;
  for (unsigned S = 0; S < Frequencies.size(); ++S) {
    if (Frequencies[S] != 0) {
      ++Used;
      Single = S;
    }
  }
  return Used <= 1 ? std::vector<uint8_t>{} : tiano::BuildCodeLengths(Frequencies, MaxCodeLength);
}

size_t UsedCount(const std::vector<uint8_t> &Lengths) {
  size_t N = Lengths.size();
  while (N > 0 && Lengths[N - 1] == 0) {
    --N;
  }
  return N;
}

// Lengths up to 6 take three bits. From 7 on, three ones are followed by a one for each step above
// 7 and a closing zero: 9 is 111110.
void PutShortLength(BitWriter &W, unsigned Length) {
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

// Extra-set or position-set lengths; the extra set has the 2-bit zero-run field after index 2.
void PutShortSet(BitWriter &W, const std::vector<uint8_t> &Lengths, unsigned Single, bool ZeroRunField) {
  if (Lengths.empty()) {
    // A count of 0 marks the single-symbol form.
    W.Put(0, 5);
    W.Put(Single, 5);
    return;
  }
  // The extra set writes at least three lengths, because its zero-run field comes only after index
  // 2.
  size_t N = std::max<size_t>(UsedCount(Lengths), ZeroRunField ? 3 : 1);
  W.Put(static_cast<uint32_t>(N), 5);
  for (size_t I = 0; I < N; ++I) {
    PutShortLength(W, Lengths[I]);
    if (ZeroRunField && I == 2) {
      unsigned Zeros = 0;
      while (Zeros < 3 && I + 1 + Zeros < N && Lengths[I + 1 + Zeros] == 0) {
        ++Zeros;
      }
      W.Put(Zeros, 2);
      I += Zeros;
    }
  }
}

// Character/length-set lengths as extra-set tokens: symbol 0 one zero, 1 a run of 3..18, 2 a
// run of 20..531, s >= 3 the length s - 2.
struct Token {
  unsigned Symbol, Extra, ExtraBits;
};

std::vector<Token> CharLengthTokens(const std::vector<uint8_t> &Lengths, size_t N) {
  std::vector<Token> Tokens;
  for (size_t I = 0; I < N;) {
    if (Lengths[I] != 0) {
      // Lengths 1..16 become symbols 3..18, the top of the 19-symbol extra set.
      Tokens.push_back({Lengths[I] + 2u, 0, 0});
      ++I;
      continue;
    }
    size_t Run = 0;
    while (I + Run < N && Lengths[I + Run] == 0) {
      ++Run;
    }
    I += Run;
    while (Run > 0) {
      if (Run >= 20) {
        // Neither run symbol can express 19, so such a run becomes 18 zeros plus one single zero.
        // A run of 540 splits into 531 and 9.
        size_t Take = std::min<size_t>(Run, 531);
        Tokens.push_back({2, static_cast<unsigned>(Take - 20), 9});
        Run -= Take;
      } else if (Run >= 3) {
        size_t Take = std::min<size_t>(Run, 18);
        Tokens.push_back({1, static_cast<unsigned>(Take - 3), 4});
        Run -= Take;
      } else {
        Tokens.push_back({0, 0, 0});
        --Run;
      }
    }
  }
  return Tokens;
}

void PutCode(BitWriter &W, const std::vector<uint8_t> &Lengths, const std::vector<uint16_t> &Codes, unsigned Symbol) {
  if (!Lengths.empty()) {
    W.Put(Codes[Symbol], Lengths[Symbol]);
  }
}

void PutBlock(BitWriter &W, const Code *Codes, size_t Count) {
  std::vector<uint32_t> CharFreq(CharSymbols), PosFreq(PositionSymbols);
  for (size_t I = 0; I < Count; ++I) {
    ++CharFreq[Codes[I].Symbol];
    if (Codes[I].Symbol >= 256) {
      ++PosFreq[PositionSlot(Codes[I].Distance)];
    }
  }
  unsigned CharSingle, PosSingle, ExtraSingle = 0;
  std::vector<uint8_t> CharLengths = LengthsOf(CharFreq, CharSingle);
  std::vector<uint8_t> PosLengths = LengthsOf(PosFreq, PosSingle);
  // With 256 literals of length 8 and no copies, each canonical code equals its byte value, which
  // is the identity code.
  bool Identity = !CharLengths.empty() && UsedCount(CharLengths) == 256 &&
                  std::all_of(CharLengths.begin(), CharLengths.begin() + 256, [](uint8_t L) { return L == 8; });
  if (Identity) {
    throw std::logic_error("a block came out as the identity code");
  }
  size_t CharN = UsedCount(CharLengths);
  std::vector<Token> Tokens = CharLengthTokens(CharLengths, CharN);
  std::vector<uint32_t> ExtraFreq(ExtraSymbols);
  for (const Token &T : Tokens) {
    ++ExtraFreq[T.Symbol];
  }
  // A single-symbol character set has no tokens, yet the extra set still has its place in the
  // layout and is written as single symbol 0.
  std::vector<uint8_t> ExtraLengths = CharLengths.empty() ? std::vector<uint8_t>{} : LengthsOf(ExtraFreq, ExtraSingle);

  // A full block of 65536 codes is stored as 0, which is unambiguous because empty blocks are not
  // written.
  W.Put(static_cast<uint32_t>(Count % 65536), 16);
  PutShortSet(W, ExtraLengths, ExtraSingle, true);
  if (CharLengths.empty()) {
    W.Put(0, 9);
    W.Put(CharSingle, 9);
  } else {
    W.Put(static_cast<uint32_t>(CharN), 9);
    std::vector<uint16_t> ExtraCodes = ExtraLengths.empty() ? std::vector<uint16_t>{}
                                                            : tiano::BuildCanonicalCodes(ExtraLengths);
    for (const Token &T : Tokens) {
      PutCode(W, ExtraLengths, ExtraCodes, T.Symbol);
      W.Put(T.Extra, T.ExtraBits);
    }
  }
  PutShortSet(W, PosLengths, PosSingle, false);

  std::vector<uint16_t> CharCodes = CharLengths.empty() ? std::vector<uint16_t>{}
                                                        : tiano::BuildCanonicalCodes(CharLengths);
  std::vector<uint16_t> PosCodes = PosLengths.empty() ? std::vector<uint16_t>{}
                                                      : tiano::BuildCanonicalCodes(PosLengths);
  for (size_t I = 0; I < Count; ++I) {
    PutCode(W, CharLengths, CharCodes, Codes[I].Symbol);
    if (Codes[I].Symbol >= 256) {
      unsigned Slot = PositionSlot(Codes[I].Distance);
      PutCode(W, PosLengths, PosCodes, Slot);
      // Slots 0 and 1 are the distance itself. Above them the leading one is implied: distance 6
      // has slot 3 and writes 6 - 4 = 2 in two bits.
      if (Slot >= 2) {
        W.Put(Codes[I].Distance - (1u << (Slot - 1)), Slot - 1);
      }
    }
  }
}

}  // namespace

std::vector<uint8_t> WriteIndependentStream(const uint8_t *Data, size_t Size, const IndependentStreamSettings &S) {
  std::vector<Code> Codes = ParseGreedy(Data, Size, S);
  BitWriter W;
  size_t Turn = 0;
  for (size_t I = 0; I < Codes.size(); ++Turn) {
    // BlockCodes must be non-empty and free of zeros: its size is the divisor, and a zero count
    // would never advance I.
    size_t Count = std::min<size_t>(S.BlockCodes[Turn % S.BlockCodes.size()], Codes.size() - I);
    PutBlock(W, Codes.data() + I, Count);
    I += Count;
  }
  std::vector<uint8_t> Bits = W.Finish();
  std::vector<uint8_t> Out(8);
  // Both sizes are little-endian, and the first leaves out these 8 header bytes.
  for (int I = 0; I < 4; ++I) {
    Out[I] = static_cast<uint8_t>(Bits.size() >> (8 * I));
    Out[4 + I] = static_cast<uint8_t>(Size >> (8 * I));
  }
  Out.insert(Out.end(), Bits.begin(), Bits.end());
  return Out;
}

}  // namespace bench
