// Fuzzes the encoder against the decoder: every input, compressed with settings taken from its
// first byte (window, chain length, block size, level), must decode to itself with EFI_SUCCESS.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "driver/sections/tiano_decompress.h"
#include "tools/tiano_encoder/tiano_encoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size == 0) {
    return 0;
  }
  tiano::EncoderSettings Settings;
  Settings.WindowBits = 8 + Data[0] % 16;
  Settings.MaxChainLength = 1u << (Data[0] >> 5);
  Settings.BlockCodes = (Data[0] & 0x30) == 0x30 ? 1 + Data[0] % 13 : 65536;  // tiny blocks at times
  Settings.Level = (Data[0] & 0x08) != 0 ? tiano::EncoderLevel::Best : tiano::EncoderLevel::Default;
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
