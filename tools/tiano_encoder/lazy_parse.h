// The default parse: at each position the copy that saves most by a rough bit guess, deferred by
// one byte while the copy one byte ahead saves more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/tiano_encoder/lz_codes.h"

namespace tiano {

struct LazyParseSettings {
  unsigned WindowBits;
  unsigned MaxChainLength;  // chain candidates per search
  unsigned NiceLength;      // a copy this long ends the search and is taken without a look ahead
};

std::vector<Code> LazyParse(const uint8_t *Data, size_t Size, const LazyParseSettings &S);

}  // namespace tiano
