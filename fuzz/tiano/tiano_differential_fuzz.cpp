// Fuzzes DecompressTianoStream against the plain model of the decoding rules
// (testkit/tiano_reference_decoder.h): as in tiano_stream_fuzz, CompSize is the
// input's length less the header and OrigSize is capped; status and bytes must agree.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "driver/sections/tiano_decompress.h"
#include "testkit/tiano_reference_decoder.h"

namespace {
constexpr uint32_t MaxOrigSize = 1u << 14;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < TianoHeaderSize || Size > 0xFFFFFFFFu) {
    return 0;
  }
  std::vector<uint8_t> Stream(Data, Data + Size);
  uint32_t CompSize = static_cast<uint32_t>(Size - TianoHeaderSize), OrigSize;
  std::memcpy(&OrigSize, Stream.data() + 4, 4);
  OrigSize %= MaxOrigSize + 1;
  std::memcpy(Stream.data(), &CompSize, 4);
  std::memcpy(Stream.data() + 4, &OrigSize, 4);
  std::vector<uint8_t> Expected(OrigSize, 0xA5), Actual(OrigSize, 0xA5), Scratch(TianoScratchSize);
  static auto Reference = std::make_unique<tiano_test::ReferenceDecoder>();
  bool WantSuccess = Reference->Decode(Stream.data(), Expected) == tiano_test::ReferenceDecoder::Success;
  EFI_STATUS Got = DecompressTianoStream(Stream.data(), Actual.data(), Scratch.data());
  if ((Got == EFI_SUCCESS) != WantSuccess || Actual != Expected) {
    std::abort();
  }
  return 0;
}
