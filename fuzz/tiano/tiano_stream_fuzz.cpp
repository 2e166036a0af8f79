// Fuzzes DecompressTianoStream as a contract-keeping caller uses it: CompSize is the input's
// length less the header, OrigSize is capped so that a run stays fast, and the stream, output
// and scratch are exact-size heap blocks, so any byte read or written past them is reported.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "driver/sections/tiano_decompress.h"

namespace {
constexpr uint32_t MaxOrigSize = 1u << 16;  // large enough for 65536-code blocks to end
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < TianoHeaderSize || Size > 0xFFFFFFFFu) {
    return 0;
  }
  uint8_t *Stream = static_cast<uint8_t *>(std::malloc(Size));
  std::memcpy(Stream, Data, Size);
  uint32_t CompSize = static_cast<uint32_t>(Size - TianoHeaderSize);
  uint32_t OrigSize;
  std::memcpy(&OrigSize, Stream + 4, 4);
  OrigSize %= MaxOrigSize + 1;
  std::memcpy(Stream, &CompSize, 4);
  std::memcpy(Stream + 4, &OrigSize, 4);
  uint8_t *Output = static_cast<uint8_t *>(std::malloc(OrigSize == 0 ? 1 : OrigSize));
  uint8_t *Scratch = static_cast<uint8_t *>(std::malloc(TianoScratchSize));
  EFI_STATUS Status = DecompressTianoStream(Stream, Output, Scratch);
  if (Status != EFI_SUCCESS && Status != EFI_INVALID_PARAMETER) {
    std::abort();
  }
  std::free(Scratch);
  std::free(Output);
  std::free(Stream);
  return 0;
}
