#include "tools/fwpack/lzma_codec.h"

#include <lzma.h>

#include <algorithm>

namespace fwpack {

namespace {

constexpr size_t HeaderBytes = 13;

// liblzma's status, in words.
std::string StatusText(lzma_ret R) {
  switch (R) {
    case LZMA_DATA_ERROR: return "the stream is corrupt";
    case LZMA_BUF_ERROR: return "the stream ends early";
    case LZMA_OPTIONS_ERROR: return "settings the decoder does not take";
    case LZMA_MEM_ERROR: return "out of memory";
    case LZMA_MEMLIMIT_ERROR: return "over the memory limit";
    case LZMA_FORMAT_ERROR: return "not an LZMA stream";
    case LZMA_UNSUPPORTED_CHECK: return "an unsupported check";
    case LZMA_PROG_ERROR: return "a call liblzma refuses";
    default: return "liblzma status " + std::to_string(static_cast<int>(R));
  }
}

struct Stream {
  lzma_stream S = LZMA_STREAM_INIT;
  ~Stream() { lzma_end(&S); }
};

}  // namespace

LzmaHeader ReadLzmaHeader(const uint8_t *Data, size_t Size) {
  if (Size < HeaderBytes) {
    throw Refusal("LZMA data of " + std::to_string(Size) + " bytes is shorter than its 13-byte header");
  }
  unsigned P = Data[0];
  if (P >= 9 * 5 * 5) {
    throw Refusal("LZMA properties byte " + Hex(P) + " is out of range");
  }
  LzmaHeader H;
  H.Properties.Lc = static_cast<uint8_t>(P % 9);
  H.Properties.Lp = static_cast<uint8_t>(P / 9 % 5);
  H.Properties.Pb = static_cast<uint8_t>(P / 45);
  if (H.Properties.Lc + H.Properties.Lp > 4) {
    throw Refusal("LZMA properties lc=" + std::to_string(H.Properties.Lc) + " lp=" + std::to_string(H.Properties.Lp) +
                  " are beyond what the decoder takes (lc + lp <= 4)");
  }
  H.Properties.DictionarySize = static_cast<uint32_t>(ReadLe(Data, Size, 1, 4, "LZMA dictionary size"));
  H.UncompressedSize = ReadLe(Data, Size, 5, 8, "LZMA uncompressed size");
  return H;
}

Bytes CompressLzma(const uint8_t *Data, size_t Size, const LzmaProperties &Properties) {
  lzma_options_lzma Options;
  if (lzma_lzma_preset(&Options, 6) != 0) {
    throw std::runtime_error("liblzma has no preset 6");
  }
  // The header keeps the image's dictionary size, which is the decoder's to allocate. The encoder
  // needs no window larger than its input, and a size read from an untrusted image must not size
  // the match finder (about 11 bytes per dictionary byte); 64 MiB is liblzma's own largest preset.
  constexpr uint64_t LargestEncoderDictionary = 64u << 20;
  uint64_t Window = std::min<uint64_t>({Properties.DictionarySize, Size, LargestEncoderDictionary});
  Options.dict_size = static_cast<uint32_t>(std::max<uint64_t>(Window, LZMA_DICT_SIZE_MIN));
  Options.lc = Properties.Lc;
  Options.lp = Properties.Lp;
  Options.pb = Properties.Pb;
  Options.ext_flags = 0;  // no end marker: the header carries the size
  lzma_filter Filters[2] = {{LZMA_FILTER_LZMA1EXT, &Options}, {LZMA_VLI_UNKNOWN, nullptr}};
  Stream St;
  if (lzma_ret R = lzma_raw_encoder(&St.S, Filters); R != LZMA_OK) {
    throw std::runtime_error("liblzma refused the LZMA1 encoder settings: " + StatusText(R));
  }
  Bytes Out;
  Out.push_back(static_cast<uint8_t>((Properties.Pb * 5 + Properties.Lp) * 9 + Properties.Lc));
  AppendLe(Out, Properties.DictionarySize, 4);
  AppendLe(Out, Size, 8);
  size_t HeaderEnd = Out.size();
  Out.resize(HeaderEnd + Size + Size / 2 + 4096);
  St.S.next_in = Data;
  St.S.avail_in = Size;
  St.S.next_out = Out.data() + HeaderEnd;
  St.S.avail_out = Out.size() - HeaderEnd;
  for (;;) {
    lzma_ret R = lzma_code(&St.S, LZMA_FINISH);
    if (R == LZMA_STREAM_END) {
      break;
    }
    if (R != LZMA_OK && R != LZMA_BUF_ERROR) {
      throw std::runtime_error("liblzma failed to compress: " + StatusText(R));
    }
    if (St.S.avail_out == 0) {
      size_t Used = Out.size();
      Out.resize(Used * 2);
      St.S.next_out = Out.data() + Used;
      St.S.avail_out = Out.size() - Used;
    }
  }
  Out.resize(Out.size() - St.S.avail_out);
  return Out;
}

Bytes DecompressLzma(const uint8_t *Data, size_t Size, uint64_t MaxSize) {
  LzmaHeader H = ReadLzmaHeader(Data, Size);
  if (H.UncompressedSize > MaxSize) {
    throw Refusal("LZMA data announces " + std::to_string(H.UncompressedSize) + " bytes, more than the " +
                  std::to_string(MaxSize) + " allowed");
  }
  lzma_options_lzma Options{};
  Options.lc = H.Properties.Lc;
  Options.lp = H.Properties.Lp;
  Options.pb = H.Properties.Pb;
  // A dictionary larger than the output is never used; this bounds the decoder's memory.
  uint64_t Dictionary = std::min<uint64_t>(H.Properties.DictionarySize, H.UncompressedSize);
  Options.dict_size = static_cast<uint32_t>(std::max<uint64_t>(Dictionary, LZMA_DICT_SIZE_MIN));
  Options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
  Options.ext_size_low = static_cast<uint32_t>(H.UncompressedSize);
  Options.ext_size_high = static_cast<uint32_t>(H.UncompressedSize >> 32);
  lzma_filter Filters[2] = {{LZMA_FILTER_LZMA1EXT, &Options}, {LZMA_VLI_UNKNOWN, nullptr}};
  Stream St;
  if (lzma_ret R = lzma_raw_decoder(&St.S, Filters); R != LZMA_OK) {
    throw Refusal("LZMA settings the decoder does not take: " + StatusText(R));
  }
  Bytes Out(static_cast<size_t>(H.UncompressedSize));
  St.S.next_in = Data + HeaderBytes;
  St.S.avail_in = Size - HeaderBytes;
  St.S.next_out = Out.data();
  St.S.avail_out = Out.size();
  lzma_ret R = lzma_code(&St.S, LZMA_FINISH);
  if (R != LZMA_STREAM_END) {
    // The position reached tells where the stream went wrong, counted from the header's start.
    size_t Read = HeaderBytes + (Size - HeaderBytes - St.S.avail_in);
    size_t Written = Out.size() - St.S.avail_out;
    if (R == LZMA_BUF_ERROR || R == LZMA_OK) {
      throw Refusal("LZMA data ends after " + std::to_string(Written) + " of its " +
                    std::to_string(H.UncompressedSize) + " bytes");
    }
    throw Refusal("LZMA data does not decode: " + StatusText(R) + " (" + std::to_string(Read) +
                  " bytes read, " + std::to_string(Written) + " written)");
  }
  if (St.S.avail_out != 0) {
    throw Refusal("LZMA data ends after " + std::to_string(Out.size() - St.S.avail_out) + " of its " +
                  std::to_string(H.UncompressedSize) + " bytes");
  }
  return Out;
}

}  // namespace fwpack
