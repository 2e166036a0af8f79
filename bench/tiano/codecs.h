// The codecs the benchmark compares, behind one interface: compress at the codec's best level,
// decompress into a buffer of the known original size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

using Bytes = std::vector<uint8_t>;

struct Codec {
  const char *Name;
  Bytes (*Compress)(const Bytes &Original);
  // Returns false when the output is not exactly Original's size (a broken stream).
  bool (*Decompress)(const Bytes &Compressed, Bytes &Output);
};

// Tiano (ours), zlib level 9, libdeflate level 12, xz preset 9.
const std::vector<Codec> &AllCodecs();
const Codec *FindCodec(const std::string &Name);

}  // namespace bench
