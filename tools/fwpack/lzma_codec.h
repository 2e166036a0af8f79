// The LZMA form of firmware's LZMA GUID-defined section: a 13-byte header (properties byte,
// 32-bit dictionary size, 64-bit uncompressed size, little-endian) and the LZMA1 stream.
#pragma once

#include <cstdint>

#include "tools/fwpack/byte_io.h"

namespace fwpack {

struct LzmaProperties {
  uint8_t Lc = 3, Lp = 0, Pb = 2;            // properties byte 0x5D
  uint32_t DictionarySize = 16u << 20;       // 16 MiB
};

// The header's properties and sizes, checked: lc <= 8, lp <= 4, pb <= 4, lc + lp <= 4.
struct LzmaHeader {
  LzmaProperties Properties;
  uint64_t UncompressedSize = 0;
};
LzmaHeader ReadLzmaHeader(const uint8_t *Data, size_t Size);

// Header and stream, without an end marker (the header holds the size).
Bytes CompressLzma(const uint8_t *Data, size_t Size, const LzmaProperties &Properties);
// The uncompressed bytes; refuses a header that asks for more than MaxSize, a stream that ends
// early or is corrupt, and bytes left over beyond an end marker's tolerance.
Bytes DecompressLzma(const uint8_t *Data, size_t Size, uint64_t MaxSize);

}  // namespace fwpack
