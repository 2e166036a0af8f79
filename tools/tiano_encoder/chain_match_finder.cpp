#include "tools/tiano_encoder/chain_match_finder.h"

#include <algorithm>

namespace tiano {
namespace {

// Up to 2^20 chain heads (4 MiB); small inputs take fewer, about two heads per input byte, so
// that they need not clear 4 MiB.
constexpr unsigned MaxHashBits = 20;
constexpr unsigned MinHashBits = 8;

unsigned ChooseHashBits(size_t Size) {
  unsigned Bits = MinHashBits;
  while (Bits < MaxHashBits && (size_t{1} << Bits) < 2 * Size) {
    ++Bits;
  }
  return Bits;
}

}  // namespace

ChainMatchFinder::ChainMatchFinder(const uint8_t *Data, size_t Size, unsigned WindowBits)
    : Data(Data), Size(Size), WindowMask((1u << WindowBits) - 1), HashBits(ChooseHashBits(Size)),
      Chain(size_t{1} << HashBits, 0), Prev(std::min<size_t>(Size, size_t{1} << WindowBits), 0) {}

// A candidate is looked at only when it agrees with Pos on the byte just past the longest copy
// so far, which rules out most candidates with one load.
size_t ChainMatchFinder::FindAll(size_t Pos, unsigned MaxTries, unsigned NiceLength, Match *Out) const {
  size_t Count = 0;
  size_t Limit = std::min<size_t>(MaxMatch, Size - Pos);
  if (Limit < MinMatch) {
    return 0;
  }
  unsigned Longest = MinMatch - 1;
  auto Consider = [&](uint32_t Candidate) {
    size_t From = Candidate - 1;
    if (Data[From + Longest] != Data[Pos + Longest]) {
      return false;
    }
    unsigned L = MatchLength(Data, From, Pos, Limit);
    if (L <= Longest) {
      return false;
    }
    Longest = L;
    Out[Count++] = {L, static_cast<uint32_t>(Pos - From - 1)};
    return L >= NiceLength || L == Limit;
  };
  uint32_t Near3, Near4;
  Near.Lookup(Data, Pos, Size, Near3, Near4);
  for (uint32_t C : {Near3, Near4}) {
    if (C != 0 && Pos - (C - 1) <= WindowMask && Consider(C)) {
      return Count;
    }
  }
  if (Pos + 8 > Size) {
    return Count;
  }
  uint32_t Candidate = Chain[ChainIndex(Pos)];
  for (unsigned Tries = 0; Candidate != 0 && Tries < MaxTries; ++Tries) {
    if (Pos - (Candidate - 1) > WindowMask || Consider(Candidate)) {
      break;
    }
    uint32_t Next = Prev[(Candidate - 1) & WindowMask];
    if (Next >= Candidate) {
      break;  // the slot was reused by a newer position: the chain has left the window
    }
    Candidate = Next;
  }
  return Count;
}

}  // namespace tiano
