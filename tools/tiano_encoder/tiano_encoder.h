// Encoder of Tiano streams (the UEFI Compression Algorithm with a 5-bit position-set count), for
// the host: LZ77 over a large window, then blocks with their own length-limited canonical Huffman
// codes for the character/length, position and extra sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tiano {

enum class EncoderLevel {
  Default,  // the best copy among a hash bucket's latest positions, with a one-byte look ahead
  Best,     // copies chosen by the bits they cost under the block's own codes, in several passes;
            // never a larger stream than the default level's with the same window and blocks
};

struct EncoderSettings {
  unsigned WindowBits = 24;        // copy distances below 2^WindowBits (the format allows 2^30)
  unsigned MaxChainLength = 16;    // candidates per search: at most 16 at the default level, tree nodes at Best
  unsigned NiceLength = 256;       // a copy this long ends the search at once
  unsigned BlockCodes = 32768;     // at most this many character/length codes per block (at most 65536)
  EncoderLevel Level = EncoderLevel::Default;
};

// The settings of the Best level: a tree search, copies chosen by their cost in bits.
EncoderSettings BestSettings();

// The whole stream: CompSize, OrigSize, then the bit stream. Fails (std::length_error) only for
// inputs of 2^32 bytes or more, which OrigSize cannot hold.
std::vector<uint8_t> CompressTiano(const uint8_t *Data, size_t Size, const EncoderSettings &Settings = {});

}  // namespace tiano
