// Copy candidates for the cost-based parse: every earlier position with the same 4-byte hash sits
// in one binary search tree, ordered by the bytes that follow it (up to the longest copy), with
// the newest position at the root. A search walks from the root towards the position's own place
// in that order, and every step both yields a candidate at least as long as the ones on that side
// so far and relinks the tree with the new position as its root, so one walk of a few dozen steps
// finds the copies that a chain would need thousands of candidates for. The near tables add the
// short near copies that a 4-byte hash misses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/tiano_encoder/match_common.h"

namespace tiano {

// A zeroed array of 32-bit words in memory of its own, asked for in huge pages where the system
// offers them: the finder's tables are tens of MiB read at random, and with 4 KiB pages most
// steps of a walk would also miss the address translation cache.
class WordArray {
 public:
  explicit WordArray(size_t Count);
  ~WordArray();
  WordArray(const WordArray &) = delete;
  WordArray &operator=(const WordArray &) = delete;
  uint32_t &operator[](size_t I) { return Words[I]; }

 private:
  uint32_t *Words;
  size_t Bytes;
};

class TreeMatchFinder {
 public:
  TreeMatchFinder(const uint8_t *Data, size_t Size, unsigned WindowBits);

  // Every position goes through exactly one of these, in increasing order. Search gives the
  // copies at Pos of increasing length (each the first found for its length, nearest first as a
  // rule), looking at up to MaxDepth tree nodes; a copy of NiceLength ends it. It writes at most
  // MaxMatch - MinMatch + 1 matches. Both insert Pos; Skip only inserts it, for positions a long
  // copy covers.
  size_t Search(size_t Pos, unsigned MaxDepth, unsigned NiceLength, Match *Out) {
    return Walk(Pos, MaxDepth, NiceLength, Out);
  }
  void Skip(size_t Pos, unsigned MaxDepth, unsigned NiceLength) { Walk(Pos, MaxDepth, NiceLength, nullptr); }

 private:
  static constexpr size_t TreeBytes = 4;  // bytes the hash covers

  size_t Walk(size_t Pos, unsigned MaxDepth, unsigned NiceLength, Match *Out);
  uint32_t HeadIndex(size_t Pos) const {
    uint32_t V;
    __builtin_memcpy(&V, Data + Pos, 4);
    return (V * 2654435761u) >> (32 - HashBits);
  }

  const uint8_t *Data;
  size_t Size;
  uint32_t WindowMask;
  unsigned HashBits;
  NearTables Near;
  WordArray Head;  // root position + 1 of each hash's tree, 0 meaning none
  // Children of each position (+ 1, 0 meaning none), side by side so that a step of the walk
  // touches one cache line: Children[2 * s] leads to positions whose bytes sort below those of
  // the position in slot s (its position modulo the window), Children[2 * s + 1] above.
  WordArray Children;
};

}  // namespace tiano
