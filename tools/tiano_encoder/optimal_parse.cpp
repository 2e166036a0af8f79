#include "tools/tiano_encoder/optimal_parse.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tools/tiano_encoder/block_writer.h"
#include "tools/tiano_encoder/tree_match_finder.h"

namespace tiano {
namespace {

// Input bytes per chunk: a few blocks' worth, so that its prices fit the blocks it becomes.
constexpr size_t ChunkBytes = 1 << 17;
// Prices are in 1/16 bit.
constexpr unsigned PriceScale = 16;

// Bit costs of the character/length symbols and of the position symbols with their extra bits,
// as -log2 of each symbol's share; a symbol not seen costs a little more than the rarest could.
class Prices {
 public:
  void Learn(const BlockHistogram &H) {
    SetShares(H.Char.data(), CharSetSize, Char.data());
    SetShares(H.Position.data(), PositionSetSize, Position.data());
    for (unsigned P = 0; P < PositionSetSize; ++P) {
      Position[P] += PositionExtraBits(P) * PriceScale;
    }
  }
  uint32_t Literal(uint8_t Byte) const { return Char[Byte]; }
  uint32_t Length(unsigned L) const { return Char[L + CopyLengthBias]; }
  uint32_t Distance(uint32_t D) const { return Position[PositionSymbol(D)]; }

 private:
  static void SetShares(const uint32_t *Freq, unsigned N, uint32_t *Out) {
    uint64_t Total = 0;
    for (unsigned I = 0; I < N; ++I) {
      Total += Freq[I];
    }
    double Unseen = std::log2(static_cast<double>(Total) + 2) + 2;
    for (unsigned I = 0; I < N; ++I) {
      double Bits = Freq[I] != 0 ? std::log2(static_cast<double>(Total) / Freq[I]) : Unseen;
      Out[I] = static_cast<uint32_t>(std::min(Bits, 24.0) * PriceScale + 0.5);
    }
  }
  std::array<uint32_t, CharSetSize> Char{};
  std::array<uint32_t, PositionSetSize> Position{};
};

// The copies found at each position of a chunk, nearest first for increasing lengths.
struct ChunkMatches {
  std::vector<uint32_t> First;  // per position and one past the end: index into All
  std::vector<Match> All;
};

void FindChunkMatches(TreeMatchFinder &Finder, size_t Begin, size_t End, const OptimalParseSettings &S,
                      ChunkMatches &M) {
  M.First.clear();
  M.All.clear();
  Match Found[MaxMatch];
  size_t SkipUntil = Begin;
  for (size_t Pos = Begin; Pos < End; ++Pos) {
    M.First.push_back(static_cast<uint32_t>(M.All.size()));
    if (Pos < SkipUntil) {
      Finder.Skip(Pos, S.MaxChainLength, S.NiceLength);
      continue;
    }
    size_t N = Finder.Search(Pos, S.MaxChainLength, S.NiceLength, Found);
    M.All.insert(M.All.end(), Found, Found + N);
    if (N != 0 && Found[N - 1].Length >= S.NiceLength) {
      SkipUntil = std::min(End, Pos + Found[N - 1].Length);
    }
  }
  M.First.push_back(static_cast<uint32_t>(M.All.size()));
}

// The cheapest codes for the chunk under the prices, by a forward pass over its positions and a
// walk back from its end.
void ParseChunk(const uint8_t *Data, size_t Begin, size_t End, const ChunkMatches &M, const Prices &P,
                std::vector<Code> &Out) {
  size_t N = End - Begin;
  constexpr uint32_t Unreached = std::numeric_limits<uint32_t>::max();
  std::vector<uint32_t> Cost(N + 1, Unreached);
  std::vector<Code> Step(N + 1);  // the code that reaches each position at its cost
  Cost[0] = 0;
  for (size_t I = 0; I < N; ++I) {
    uint32_t Here = Cost[I];
    uint32_t Lit = Here + P.Literal(Data[Begin + I]);
    if (Lit < Cost[I + 1]) {
      Cost[I + 1] = Lit;
      Step[I + 1] = LiteralCode(Data[Begin + I]);
    }
    unsigned Shorter = MinMatch - 1;
    for (uint32_t K = M.First[I]; K < M.First[I + 1]; ++K) {
      const Match &Found = M.All[K];
      unsigned Longest = static_cast<unsigned>(std::min<size_t>(Found.Length, N - I));
      uint32_t Base = Here + P.Distance(Found.Distance);
      for (unsigned L = Shorter + 1; L <= Longest; ++L) {
        uint32_t C = Base + P.Length(L);
        if (C < Cost[I + L]) {
          Cost[I + L] = C;
          Step[I + L] = CopyCode(L, Found.Distance);
        }
      }
      Shorter = std::max(Shorter, Longest);
    }
  }
  size_t Mark = Out.size();
  for (size_t I = N; I > 0; I -= CodeBytes(Step[I])) {
    Out.push_back(Step[I]);
  }
  std::reverse(Out.begin() + static_cast<ptrdiff_t>(Mark), Out.end());
}

// Frequencies of a first guess at the chunk's codes, to price its first pass: at each position
// the stored copy that saves most by CopyGain, taken whole. Starting each chunk from this guess
// rather than from the chunk before keeps symbols the previous parse happened not to use from
// looking too dear to be tried.
BlockHistogram GreedyHistogram(const uint8_t *Data, size_t Begin, size_t End, const ChunkMatches &M) {
  BlockHistogram H;
  for (size_t I = 0; I < End - Begin;) {
    Code Best = LiteralCode(Data[Begin + I]);
    int BestGain = 0;
    for (uint32_t K = M.First[I]; K < M.First[I + 1]; ++K) {
      unsigned Length = static_cast<unsigned>(std::min<size_t>(M.All[K].Length, End - Begin - I));
      int Gain = CopyGain(Length, M.All[K].Distance);
      if (Length >= MinMatch && Gain > BestGain) {
        BestGain = Gain;
        Best = CopyCode(Length, M.All[K].Distance);
      }
    }
    H.Add(Best);
    I += CodeBytes(Best);
  }
  return H;
}

}  // namespace

std::vector<Code> OptimalParse(const uint8_t *Data, size_t Size, const OptimalParseSettings &S) {
  std::vector<Code> Codes;
  Codes.reserve(Size / 4 + 16);
  TreeMatchFinder Finder(Data, Size, S.WindowBits);
  ChunkMatches Matches;
  for (size_t Begin = 0; Begin < Size; Begin += ChunkBytes) {
    size_t End = std::min(Size, Begin + ChunkBytes);
    FindChunkMatches(Finder, Begin, End, S, Matches);
    Prices P;
    P.Learn(GreedyHistogram(Data, Begin, End, Matches));
    size_t Mark = Codes.size();
    for (unsigned Pass = 0; Pass < std::max(S.Passes, 1u); ++Pass) {
      Codes.resize(Mark);
      ParseChunk(Data, Begin, End, Matches, P, Codes);
      BlockHistogram H;
      for (size_t I = Mark; I < Codes.size(); ++I) {
        H.Add(Codes[I]);
      }
      P.Learn(H);
    }
  }
  return Codes;
}

}  // namespace tiano
