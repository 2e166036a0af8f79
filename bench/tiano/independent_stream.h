// Tiano streams written the way an independent encoder would: a greedy hash-chain parse, every
// block Huffman-coded (never the identity code of incompressible data, never one-symbol blocks of
// free space), block sizes cycling through a list. The benchmark decodes them so that the
// decoder is timed on code shapes it was not tuned to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

struct IndependentStreamSettings {
  std::vector<uint32_t> BlockCodes = {2000, 9000, 23000, 65536, 40000};  // codes per block, in turn
  unsigned WindowBits = 20;
  unsigned ChainLength = 32;
};

// The whole stream (header included). Throws std::logic_error should a block come out as the
// identity code, which the benchmark must not time as a coded block.
std::vector<uint8_t> WriteIndependentStream(const uint8_t *Data, size_t Size,
                                            const IndependentStreamSettings &Settings = {});

}  // namespace bench
