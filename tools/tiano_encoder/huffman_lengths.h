// Length-limited Huffman code lengths and their canonical codes (by length, then by symbol).
#pragma once

#include <cstdint>
#include <vector>

namespace tiano {

// Code lengths for the given symbol frequencies, none above MaxLength; symbols of frequency 0
// get length 0. A set with a single used symbol gets length 1 for it (callers that can write a
// single-symbol set do so instead).
std::vector<uint8_t> BuildCodeLengths(const std::vector<uint32_t> &Frequencies, unsigned MaxLength);

// Canonical codes for the lengths: within each length, increasing symbols take increasing codes.
std::vector<uint16_t> BuildCanonicalCodes(const std::vector<uint8_t> &Lengths);

}  // namespace tiano
