// The LZ77 codes the encoder's parsers produce and its block writer consumes, and the format's
// constants they share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tiano {

constexpr unsigned CharSetSize = 510;  // 0..255 literal bytes, 256..509 copies of 3..256 bytes
constexpr unsigned ExtraSetSize = 19;
constexpr unsigned PositionSetSize = 31;
constexpr unsigned MinMatch = 3;
constexpr unsigned MaxMatch = 256;
constexpr unsigned CopyLengthBias = 253;  // symbol = length + 253
constexpr unsigned MaxCodeLength = 16;
constexpr unsigned MaxBlockCodes = 65536;

struct Code {
  uint16_t Symbol;    // 0..255 literal, 256..509 copy of Symbol - 253 bytes
  uint32_t Distance;  // copies only: source is Distance + 1 bytes back
};

inline Code LiteralCode(uint8_t Byte) { return {Byte, 0}; }
inline Code CopyCode(unsigned Length, uint32_t Distance) {
  return {static_cast<uint16_t>(Length + CopyLengthBias), Distance};
}
inline bool IsCopy(const Code &C) { return C.Symbol >= 256; }
inline unsigned CodeBytes(const Code &C) { return IsCopy(C) ? C.Symbol - CopyLengthBias : 1; }

// Position symbol p of a distance: p itself below 2, else its bit count; p - 1 extra bits follow.
inline unsigned PositionSymbol(uint32_t Distance) {
  return Distance < 2 ? Distance : 32 - static_cast<unsigned>(__builtin_clz(Distance));
}
inline unsigned PositionExtraBits(unsigned P) { return P > 1 ? P - 1 : 0; }

}  // namespace tiano
