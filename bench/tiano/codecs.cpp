// Compress and decompress calls of each codec: ours (encoder + driver decoder with a 13376-byte
// scratch area), zlib (compress2/uncompress at level 9), libdeflate (raw DEFLATE at level 12,
// its best) and xz (preset 9, decoded with lzma_stream_buffer_decode).
#include "bench/tiano/codecs.h"

#include <libdeflate.h>
#include <lzma.h>
#include <zlib.h>

#include "driver/sections/tiano_decompress.h"
#include "tools/tiano_encoder/tiano_encoder.h"

namespace bench {
namespace {

// Puts four compressors behind matching function pairs, which AllCodecs gathers in one table and
// FindCodec searches by name. The library compressors allocate for the worst case and shrink to
// the size written. A decompressor gets Out already sized to the original and fills it in place.
// The Tiano and libdeflate decoders keep static working memory between calls, so decodes must not
// overlap across threads.
Bytes TianoCompress(const Bytes &In) { return tiano::CompressTiano(In.data(), In.size()); }

// The decoder receives only pointers, so Out must already have the original's size.
bool TianoDecompress(const Bytes &In, Bytes &Out) {
  alignas(8) static uint8_t Scratch[TianoScratchSize];
  return DecompressTianoStream(In.data(), Out.data(), Scratch) == EFI_SUCCESS;
}

Bytes ZlibCompress(const Bytes &In) {
  uLongf Size = compressBound(In.size());
  Bytes Out(Size);
  compress2(Out.data(), &Size, In.data(), In.size(), 9);
  Out.resize(Size);
  return Out;
}

bool ZlibDecompress(const Bytes &In, Bytes &Out) {
  uLongf Size = Out.size();
  // uncompress also succeeds on a stream that ends early and lowers Size to what it wrote, hence
  // the comparison.
  return uncompress(Out.data(), &Size, In.data(), In.size()) == Z_OK && Size == Out.size();
}

Bytes DeflateCompress(const Bytes &In) {
  libdeflate_compressor *C = libdeflate_alloc_compressor(12);
  Bytes Out(libdeflate_deflate_compress_bound(C, In.size()));
  Out.resize(libdeflate_deflate_compress(C, In.data(), In.size(), Out.data(), Out.size()));
  libdeflate_free_compressor(C);
  return Out;
}

bool DeflateDecompress(const Bytes &In, Bytes &Out) {
  static libdeflate_decompressor *D = libdeflate_alloc_decompressor();
  // With a null size pointer libdeflate reports success only when the output fills Out exactly.
  return libdeflate_deflate_decompress(D, In.data(), In.size(), Out.data(), Out.size(), nullptr) ==
         LIBDEFLATE_SUCCESS;
}

Bytes XzCompress(const Bytes &In) {
  Bytes Out(lzma_stream_buffer_bound(In.size()));
  size_t Pos = 0;
  // Pos is advanced to the end of the encoded data, which the resize then keeps.
  lzma_easy_buffer_encode(9, LZMA_CHECK_CRC64, nullptr, In.data(), In.size(), Out.data(), &Pos, Out.size());
  Out.resize(Pos);
  return Out;
}

bool XzDecompress(const Bytes &In, Bytes &Out) {
  uint64_t Limit = UINT64_MAX;
  size_t InPos = 0, OutPos = 0;
  return lzma_stream_buffer_decode(&Limit, 0, nullptr, In.data(), &InPos, In.size(), Out.data(), &OutPos,
                                   Out.size()) == LZMA_OK &&
         OutPos == Out.size();
}

}  // namespace

const std::vector<Codec> &AllCodecs() {
  static const std::vector<Codec> Codecs = {
      {"tiano", TianoCompress, TianoDecompress},
      {"zlib", ZlibCompress, ZlibDecompress},
      {"libdeflate", DeflateCompress, DeflateDecompress},
      {"xz", XzCompress, XzDecompress},
  };
  return Codecs;
}

// The match is exact. The pointer stays valid for the whole run, since the table is static and
// const.
const Codec *FindCodec(const std::string &Name) {
  for (const Codec &C : AllCodecs()) {
    if (Name == C.Name) {
      return &C;
    }
  }
  return nullptr;
}

}  // namespace bench
