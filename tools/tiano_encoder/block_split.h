// Where blocks begin: runs of identical codes (free space) get blocks of their own; the codes
// between them are cut into chunks, and a chunk joins the block before it while one shared set of
// codes costs no more bits than two.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "tools/tiano_encoder/lz_codes.h"

namespace tiano {

struct BlockRange {
  size_t First;  // index of the first code
  size_t Count;
};

// Blocks of at most MaxCodes codes (1..65536) covering Codes in order.
std::vector<BlockRange> SplitBlocks(const std::vector<Code> &Codes, size_t MaxCodes);

}  // namespace tiano
