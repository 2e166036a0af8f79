// Fuzzes the encoder against the decoder: every input, compressed with settings taken from its
// first byte, must decode to itself with EFI_SUCCESS.
//
// First byte: bit 7 picks the level (Best when set); bits 5-6 how its settings are varied:
//   0  the level's settings exactly as the tiano tool ships them (BestSettings() or the defaults)
//   1  those settings with a window of 2^(8 + bits 0-3) bytes
//   2  a chain of 2^(bits 0-2) candidates (1..128), a window of 2^(12 + bits 3-4), blocks of 65536
//   3  tiny blocks of 1 + (byte % 13) codes, raised on long inputs so that a block stands for at
//      least TinyBlockInputBytes of input on average: the encoder's time grows with its blocks,
//      and a tiny block forced on an input near 1 MiB costs the run seconds without a new path.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "driver/sections/tiano_decompress.h"
#include "tools/tiano_encoder/tiano_encoder.h"

namespace {

constexpr size_t TinyBlockInputBytes = 256;

tiano::EncoderSettings SettingsFor(uint8_t Selector, size_t InputSize) {
  bool Best = (Selector & 0x80) != 0;
  tiano::EncoderSettings S = Best ? tiano::BestSettings() : tiano::EncoderSettings{};
  switch ((Selector >> 5) & 3) {
    case 0:
      break;
    case 1:
      S.WindowBits = 8 + (Selector & 0x0F);
      break;
    case 2:
      S.MaxChainLength = 1u << (Selector & 7);
      S.WindowBits = 12 + ((Selector >> 3) & 3);
      S.BlockCodes = 65536;
      break;
    default:
      S.BlockCodes = std::max<unsigned>(1 + Selector % 13, static_cast<unsigned>(InputSize / TinyBlockInputBytes));
      break;
  }
  return S;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size == 0) {
    return 0;
  }
  tiano::EncoderSettings Settings = SettingsFor(Data[0], Size - 1);
  std::vector<uint8_t> Stream = tiano::CompressTiano(Data + 1, Size - 1, Settings);
  uint8_t *Output = static_cast<uint8_t *>(std::malloc(Size));
  uint8_t *Scratch = static_cast<uint8_t *>(std::malloc(TianoScratchSize));
  if (DecompressTianoStream(Stream.data(), Output, Scratch) != EFI_SUCCESS ||
      std::memcmp(Output, Data + 1, Size - 1) != 0) {
    std::abort();
  }
  std::free(Scratch);
  std::free(Output);
  return 0;
}
