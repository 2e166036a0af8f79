// Huffman lengths by the two-queue method on sorted frequencies; when the longest code exceeds
// the limit, the frequencies are flattened (halved, keeping every used symbol at least 1) and
// the code rebuilt, which converges because equal frequencies give a balanced tree.
#include "tools/tiano_encoder/huffman_lengths.h"

#include <algorithm>
#include <numeric>

namespace tiano {
namespace {

// Lengths for the used symbols, unlimited.
std::vector<uint8_t> HuffmanLengths(const std::vector<uint32_t> &Frequencies) {
  size_t N = Frequencies.size();
  std::vector<uint8_t> Lengths(N, 0);
  std::vector<uint32_t> Symbols;
  for (uint32_t S = 0; S < N; ++S) {
    if (Frequencies[S] != 0) {
      Symbols.push_back(S);
    }
  }
  if (Symbols.size() == 1) {
    Lengths[Symbols[0]] = 1;
  }
  if (Symbols.size() <= 1) {
    return Lengths;
  }
  std::stable_sort(Symbols.begin(), Symbols.end(),
                   [&](uint32_t A, uint32_t B) { return Frequencies[A] < Frequencies[B]; });
  // Leaves 0..L-1 in frequency order, internal nodes appended after; Parent links give depths.
  size_t L = Symbols.size();
  std::vector<uint64_t> Weight(2 * L - 1);
  std::vector<size_t> Parent(2 * L - 1, 0);
  for (size_t I = 0; I < L; ++I) {
    Weight[I] = Frequencies[Symbols[I]];
  }
  size_t NextLeaf = 0, NextNode = L, Made = L;
  auto TakeSmallest = [&]() {
    if (NextLeaf < L && (NextNode >= Made || Weight[NextLeaf] <= Weight[NextNode])) {
      return NextLeaf++;
    }
    return NextNode++;
  };
  while (Made < 2 * L - 1) {
    size_t A = TakeSmallest();
    size_t B = TakeSmallest();
    Weight[Made] = Weight[A] + Weight[B];
    Parent[A] = Parent[B] = Made;
    ++Made;
  }
  std::vector<uint32_t> Depth(2 * L - 1, 0);
  for (size_t I = 2 * L - 1; I-- > 0;) {
    if (I != 2 * L - 2) {
      Depth[I] = Depth[Parent[I]] + 1;
    }
  }
  for (size_t I = 0; I < L; ++I) {
    Lengths[Symbols[I]] = static_cast<uint8_t>(std::min<uint32_t>(Depth[I], 255));
  }
  return Lengths;
}

}  // namespace

std::vector<uint8_t> BuildCodeLengths(const std::vector<uint32_t> &Frequencies, unsigned MaxLength) {
  std::vector<uint32_t> F = Frequencies;
  for (;;) {
    std::vector<uint8_t> Lengths = HuffmanLengths(F);
    if (*std::max_element(Lengths.begin(), Lengths.end()) <= MaxLength) {
      return Lengths;
    }
    for (auto &V : F) {
      if (V != 0) {
        V = (V >> 1) | 1;
      }
    }
  }
}

std::vector<uint16_t> BuildCanonicalCodes(const std::vector<uint8_t> &Lengths) {
  unsigned Count[17] = {};
  for (uint8_t L : Lengths) {
    ++Count[L];
  }
  Count[0] = 0;
  unsigned Next[18] = {};
  unsigned Code = 0;
  for (unsigned L = 1; L <= 16; ++L) {
    Code = (Code + Count[L - 1]) << 1;
    Next[L] = Code;
  }
  std::vector<uint16_t> Codes(Lengths.size(), 0);
  for (size_t S = 0; S < Lengths.size(); ++S) {
    if (Lengths[S] != 0) {
      Codes[S] = static_cast<uint16_t>(Next[Lengths[S]]++);
    }
  }
  return Codes;
}

}  // namespace tiano
