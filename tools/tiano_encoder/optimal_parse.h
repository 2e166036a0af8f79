// The Best level's parse: for each chunk of the input every copy the tree search finds is
// priced with bit costs taken from the symbol frequencies of the chunk's previous parse (the
// first from a greedy parse), and the cheapest sequence of literals and copies is chosen by
// dynamic programming; a few passes let the frequencies and the parse settle on each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/tiano_encoder/lz_codes.h"

namespace tiano {

struct OptimalParseSettings {
  unsigned WindowBits;
  unsigned MaxChainLength;  // tree nodes looked at per search
  unsigned NiceLength;      // a copy this long is taken as found, and the bytes it covers are not searched
  unsigned Passes;          // parses per chunk, each priced by the one before (at least 1)
};

std::vector<Code> OptimalParse(const uint8_t *Data, size_t Size, const OptimalParseSettings &S);

}  // namespace tiano
