#include "tools/tiano_encoder/row_match_finder.h"

#include <algorithm>

namespace tiano {
namespace {

// Up to 2^18 rows (4 Mi slots, 16 MiB: one slot per position of a 4 MiB window); fewer for
// small inputs or windows, at least 16.
constexpr unsigned MaxRowBits = 18;
constexpr unsigned MinRowBits = 4;

unsigned ChooseRowBits(size_t Size, unsigned WindowBits) {
  size_t Slots = std::min(Size, size_t{1} << WindowBits);
  unsigned Bits = MinRowBits;
  while (Bits < MaxRowBits && (size_t{RowMatchFinder::RowEntries} << Bits) < Slots) {
    ++Bits;
  }
  return Bits;
}

}  // namespace

RowMatchFinder::RowMatchFinder(const uint8_t *Data, size_t Size, unsigned WindowBits)
    : Data(Data), Size(Size), WindowMask((1u << WindowBits) - 1), RowBits(ChooseRowBits(Size, WindowBits)),
      Heads(size_t{1} << RowBits, 0), Checks(RowEntries << RowBits, 0), Positions(RowEntries << RowBits, 0) {}

// A candidate is looked at only when it agrees with Pos on the byte just past the best length so
// far, which rules out most candidates with one load.
Match RowMatchFinder::FindBest(size_t Pos, unsigned MaxTries, unsigned NiceLength) const {
  Match Best = {0, 0};
  size_t Limit = std::min<size_t>(MaxMatch, Size - Pos);
  if (Limit < MinMatch) {
    return Best;
  }
  int BestGain = 0;
  auto Consider = [&](uint32_t Candidate) {
    size_t From = Candidate - 1;
    if (Data[From + Best.Length] != Data[Pos + Best.Length]) {
      return false;
    }
    unsigned L = MatchLength(Data, From, Pos, Limit);
    if (L < MinMatch) {
      return false;
    }
    uint32_t Distance = static_cast<uint32_t>(Pos - From - 1);
    int Gain = CopyGain(L, Distance);
    if (Gain <= BestGain) {
      return false;
    }
    BestGain = Gain;
    Best = {L, Distance};
    return L >= NiceLength || L == Limit;
  };
  uint32_t Near3, Near4;
  Near.Lookup(Data, Pos, Size, Near3, Near4);
  for (uint32_t C : {Near3, Near4}) {
    if (C != 0 && Pos - (C - 1) <= WindowMask && Consider(C)) {
      return Best;
    }
  }
  if (Pos + 8 > Size) {
    return Best;
  }
  uint64_t H = Hash6(Load64(Data, Pos));
  size_t Row = RowOf(H);
  const uint8_t *RowChecks = &Checks[Row * RowEntries];
  const uint32_t *RowPositions = &Positions[Row * RowEntries];
  uint8_t Check = CheckOf(H);
  uint32_t Hits = 0;
  for (unsigned I = 0; I < RowEntries; ++I) {
    Hits |= static_cast<uint32_t>(RowChecks[I] == Check) << I;
  }
  // Bit k of Hits now stands for the k-th latest slot.
  unsigned Head = Heads[Row];
  Hits = ((Hits >> Head) | (Hits << (RowEntries - Head))) & ((1u << RowEntries) - 1);
  for (uint32_t M = Hits; M != 0; M &= M - 1) {
    uint32_t C = RowPositions[(static_cast<unsigned>(__builtin_ctz(M)) + Head) & (RowEntries - 1)];
    if (C != 0) {
      __builtin_prefetch(Data + C - 1);
    }
  }
  unsigned Tries = 0;
  for (uint32_t M = Hits; M != 0 && Tries < MaxTries; M &= M - 1, ++Tries) {
    uint32_t C = RowPositions[(static_cast<unsigned>(__builtin_ctz(M)) + Head) & (RowEntries - 1)];
    if (C == 0 || Pos - (C - 1) > WindowMask || Consider(C)) {
      break;  // older slots are empty or out of the window too
    }
  }
  return Best;
}

}  // namespace tiano
