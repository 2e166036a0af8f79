// Bounded little-endian access to byte buffers, and the error every parser and builder of this
// tool raises for input it refuses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace fwpack {

using Bytes = std::vector<uint8_t>;

// Input refused (malformed, not understood, does not fit): exit status 1 with this message.
struct Refusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string Hex(uint64_t Value);

// Reads of Width bytes at At; a read that would leave Data throws Refusal naming What.
uint64_t ReadLe(const uint8_t *Data, size_t Size, size_t At, unsigned Width, const char *What);
inline uint8_t Read8(const Bytes &B, size_t At, const char *What) {
  return static_cast<uint8_t>(ReadLe(B.data(), B.size(), At, 1, What));
}
inline uint16_t Read16(const Bytes &B, size_t At, const char *What) {
  return static_cast<uint16_t>(ReadLe(B.data(), B.size(), At, 2, What));
}
inline uint32_t Read24(const Bytes &B, size_t At, const char *What) {
  return static_cast<uint32_t>(ReadLe(B.data(), B.size(), At, 3, What));
}
inline uint32_t Read32(const Bytes &B, size_t At, const char *What) {
  return static_cast<uint32_t>(ReadLe(B.data(), B.size(), At, 4, What));
}
inline uint64_t Read64(const Bytes &B, size_t At, const char *What) {
  return ReadLe(B.data(), B.size(), At, 8, What);
}

// Writes into an existing range (the caller has sized the buffer).
void WriteLe(Bytes &B, size_t At, uint64_t Value, unsigned Width);
// Appends Width little-endian bytes.
void AppendLe(Bytes &B, uint64_t Value, unsigned Width);

inline size_t AlignUp(size_t Value, size_t Alignment) { return (Value + Alignment - 1) / Alignment * Alignment; }

// 8-bit sum of Size bytes.
uint8_t Sum8(const uint8_t *Data, size_t Size);

}  // namespace fwpack
