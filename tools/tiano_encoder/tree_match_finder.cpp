#include "tools/tiano_encoder/tree_match_finder.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>

namespace tiano {
namespace {

// Up to 2^20 tree roots (4 MiB); small inputs take fewer, about one per input byte.
constexpr unsigned MaxHashBits = 20;
constexpr unsigned MinHashBits = 8;

unsigned ChooseHashBits(size_t Size) {
  unsigned Bits = MinHashBits;
  while (Bits < MaxHashBits && (size_t{1} << Bits) < Size) {
    ++Bits;
  }
  return Bits;
}

}  // namespace

WordArray::WordArray(size_t Count) : Bytes(std::max<size_t>(Count, 1) * sizeof(uint32_t)) {
  void *P = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (P == MAP_FAILED) {
    throw std::bad_alloc();
  }
#ifdef MADV_HUGEPAGE
  (void)madvise(P, Bytes, MADV_HUGEPAGE);  // a hint: without huge pages the walk is only slower
#endif
  Words = static_cast<uint32_t *>(P);
}

WordArray::~WordArray() { munmap(Words, Bytes); }

TreeMatchFinder::TreeMatchFinder(const uint8_t *Data, size_t Size, unsigned WindowBits)
    : Data(Data), Size(Size), WindowMask((1u << WindowBits) - 1), HashBits(ChooseHashBits(Size)),
      Head(size_t{1} << HashBits), Children(2 * std::min<size_t>(Size, size_t{1} << WindowBits)) {}

// The new position becomes the root. Walking down from the old root, each node sorts below or
// above the new position by the first byte in which they differ; a node below hangs on the new
// tree's lower edge (SmallerLink) and the walk goes on into its larger side, and the mirror for a
// node above. Every node on the lower edge shares at least LowerCommon bytes with the new
// position and every one on the upper edge UpperCommon, and so does everything between them, so
// a comparison starts at the smaller of the two. A node equal over the longest copy length (or
// up to the end of the data) cannot be placed by its bytes: it is replaced by the new position,
// whose children become its two subtrees. Only nodes inside the window are walked, and every
// node's subtrees hold older positions only, so the walk stops at the first one outside; a walk
// cut short by MaxDepth leaves both edges empty there, dropping the older nodes below.
size_t TreeMatchFinder::Walk(size_t Pos, unsigned MaxDepth, unsigned NiceLength, Match *Out) {
  size_t Count = 0;
  size_t Limit = std::min<size_t>(MaxMatch, Size - Pos);
  unsigned Longest = MinMatch - 1;
  if (Out != nullptr && Limit >= MinMatch) {
    uint32_t Near3, Near4;
    Near.Lookup(Data, Pos, Size, Near3, Near4);
    for (uint32_t C : {Near3, Near4}) {
      if (C == 0 || Pos - (C - 1) > WindowMask) {
        continue;
      }
      unsigned L = MatchLength(Data, C - 1, Pos, Limit);
      if (L > Longest) {
        Longest = L;
        Out[Count++] = {L, static_cast<uint32_t>(Pos - C)};
      }
    }
  }
  Near.Insert(Data, Pos, Size);
  if (Limit < TreeBytes) {
    return Count;
  }

  uint32_t &Root = Head[HeadIndex(Pos)];
  uint32_t Candidate = Root;
  Root = static_cast<uint32_t>(Pos + 1);
  if (Pos + 1 + TreeBytes <= Size) {
    __builtin_prefetch(&Head[HeadIndex(Pos + 1)]);
  }
  uint32_t *Node = &Children[2 * (Pos & WindowMask)];
  uint32_t *SmallerLink = Node;
  uint32_t *LargerLink = Node + 1;
  size_t LowerCommon = 0, UpperCommon = 0;
  for (unsigned Depth = 0;; ++Depth) {
    if (Candidate == 0 || Pos - (Candidate - 1) > WindowMask || Depth >= MaxDepth) {
      *SmallerLink = 0;
      *LargerLink = 0;
      break;
    }
    size_t From = Candidate - 1;
    size_t Known = std::min(LowerCommon, UpperCommon);
    size_t L = Known + MatchLength(Data, From + Known, Pos + Known, Limit - Known);
    if (Out != nullptr && L > Longest) {
      Longest = static_cast<unsigned>(L);
      Out[Count++] = {Longest, static_cast<uint32_t>(Pos - From - 1)};
    }
    uint32_t *FromNode = &Children[2 * (From & WindowMask)];
    if (L == Limit || L >= NiceLength) {
      *SmallerLink = FromNode[0];
      *LargerLink = FromNode[1];
      break;
    }
    if (Data[From + L] < Data[Pos + L]) {
      *SmallerLink = Candidate;
      SmallerLink = FromNode + 1;
      Candidate = *SmallerLink;
      LowerCommon = L;
    } else {
      *LargerLink = Candidate;
      LargerLink = FromNode;
      Candidate = *LargerLink;
      UpperCommon = L;
    }
  }
  return Count;
}

}  // namespace tiano
