#include "tools/tiano_encoder/match_finder.h"

#include <algorithm>

namespace tiano {
namespace {

// Up to 2^20 chain heads (4 MiB): few foreign 4-byte values per chain on large inputs; small
// inputs take fewer, about two heads per input byte, so that they need not clear 4 MiB.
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

MatchFinder::MatchFinder(const uint8_t *Data, size_t Size, unsigned WindowBits)
    : Data(Data), Size(Size), WindowMask((1u << WindowBits) - 1), HashBits(ChooseHashBits(Size)),
      Head3(size_t{1} << Hash3Bits, 0), Head4(size_t{1} << Hash4Bits, 0), Chain(size_t{1} << HashBits, 0),
      Prev(std::min<size_t>(Size, size_t{1} << WindowBits), 0) {}

unsigned MatchFinder::MatchLength(size_t From, size_t Pos, size_t Limit) const {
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

// Both searches walk the same candidates: the latest position with the same 3-byte hash, then
// the 4-byte chain nearest first. A candidate is looked at only when it agrees with Pos on the
// byte just past the best length so far, which rules out most candidates with one load.
Match MatchFinder::FindBest(size_t Pos, unsigned MaxTries, unsigned NiceLength) const {
  Match Best = {0, 0};
  size_t Limit = std::min<size_t>(MaxMatch, Size - Pos);
  if (Limit < MinMatch) {
    return Best;
  }
  int BestGain = 0;
  auto Consider = [&](size_t From) {
    if (Data[From + Best.Length] != Data[Pos + Best.Length]) {
      return false;
    }
    unsigned L = MatchLength(From, Pos, Limit);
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
  uint32_t Near = Head3[Hash3(Pos)];
  if (Near != 0 && Pos - (Near - 1) <= WindowMask && Consider(Near - 1)) {
    return Best;
  }
  if (Pos + 8 > Size) {
    return Best;
  }
  uint64_t V;
  __builtin_memcpy(&V, Data + Pos, 8);
  uint32_t Near4 = Head4[Hash4(V)];
  if (Near4 != 0 && Near4 != Near && Pos - (Near4 - 1) <= WindowMask && Consider(Near4 - 1)) {
    return Best;
  }
  uint32_t Candidate = Chain[ChainHash(V)];
  for (unsigned Tries = 0; Candidate != 0 && Tries < MaxTries; ++Tries) {
    size_t From = Candidate - 1;
    if (Pos - From > WindowMask) {
      break;
    }
    uint32_t Next = Prev[From & WindowMask];
    if (Consider(From)) {
      break;
    }
    if (Next >= Candidate) {
      break;  // the slot was reused by a newer position: the chain has left the window
    }
    Candidate = Next;
  }
  return Best;
}

size_t MatchFinder::FindAll(size_t Pos, unsigned MaxTries, unsigned NiceLength, Match *Out) const {
  size_t Count = 0;
  size_t Limit = std::min<size_t>(MaxMatch, Size - Pos);
  if (Limit < MinMatch) {
    return 0;
  }
  unsigned Longest = MinMatch - 1;
  auto Consider = [&](size_t From) {
    if (Data[From + Longest] != Data[Pos + Longest]) {
      return false;
    }
    unsigned L = MatchLength(From, Pos, Limit);
    if (L <= Longest) {
      return false;
    }
    Longest = L;
    Out[Count++] = {L, static_cast<uint32_t>(Pos - From - 1)};
    return L >= NiceLength || L == Limit;
  };
  uint32_t Near = Head3[Hash3(Pos)];
  if (Near != 0 && Pos - (Near - 1) <= WindowMask && Consider(Near - 1)) {
    return Count;
  }
  if (Pos + 8 > Size) {
    return Count;
  }
  uint64_t V;
  __builtin_memcpy(&V, Data + Pos, 8);
  uint32_t Near4 = Head4[Hash4(V)];
  if (Near4 != 0 && Near4 != Near && Pos - (Near4 - 1) <= WindowMask && Consider(Near4 - 1)) {
    return Count;
  }
  uint32_t Candidate = Chain[ChainHash(V)];
  for (unsigned Tries = 0; Candidate != 0 && Tries < MaxTries; ++Tries) {
    size_t From = Candidate - 1;
    if (Pos - From > WindowMask || Consider(From)) {
      break;
    }
    uint32_t Next = Prev[From & WindowMask];
    if (Next >= Candidate) {
      break;
    }
    Candidate = Next;
  }
  return Count;
}

}  // namespace tiano
