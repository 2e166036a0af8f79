// Encoder of Tiano streams (the UEFI Compression Algorithm with a 5-bit position-set count), for
// the host: LZ77 over a large window with hash chains and lazy matching, then per block
// length-limited canonical Huffman codes for the character/length, position and extra sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tiano {

struct EncoderSettings {
  unsigned WindowBits = 22;        // copy distances below 2^WindowBits (the format allows 2^30)
  unsigned MaxChainLength = 128;   // hash-chain candidates per position (256: ~1% smaller, 2x slower)
  unsigned NiceLength = 256;       // a match this long ends the search at once
  unsigned BlockCodes = 32768;     // character/length codes per block (at most 65536)
};

// The whole stream: CompSize, OrigSize, then the bit stream. Fails (std::length_error) only for
// inputs of 2^32 bytes or more, which OrigSize cannot hold.
std::vector<uint8_t> CompressTiano(const uint8_t *Data, size_t Size, const EncoderSettings &Settings = {});

}  // namespace tiano
