// Fuzzes the two Tiano section handlers together, as firmware calls them: the input is a
// section whose size field is set to the input's length (inputs shorter than the header are
// skipped), get-info first, then decode into a buffer of exactly OutputBufferSize (capped) and a
// scratch area of ScratchBufferSize, all exact-size heap blocks.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "driver/sections/section_registry.h"

namespace {
constexpr uint32_t MaxOutputSize = 1u << 16;
constexpr size_t StandardHeaderSize = 24;
constexpr size_t ExtendedHeaderSize = 28;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < StandardHeaderSize || Size >= 0xFFFFFFFFu) {
    return 0;
  }
  bool Extended = (Data[0] & Data[1] & Data[2]) == 0xFF;
  if ((Extended && Size < ExtendedHeaderSize) || (!Extended && Size >= 0xFFFFFF)) {
    return 0;
  }
  uint8_t *Section = static_cast<uint8_t *>(std::malloc(Size));
  std::memcpy(Section, Data, Size);
  uint32_t Length = static_cast<uint32_t>(Size);
  if (Extended) {
    std::memcpy(Section + 4, &Length, 4);  // ExtendedSize
  } else {
    Section[0] = static_cast<uint8_t>(Length);
    Section[1] = static_cast<uint8_t>(Length >> 8);
    Section[2] = static_cast<uint8_t>(Length >> 16);
  }
  UINT32 OutputSize = 0, ScratchSize = 0;
  UINT16 Attributes = 0;
  if (TianoSectionInfo(Section, &OutputSize, &ScratchSize, &Attributes) == EFI_SUCCESS &&
      OutputSize <= MaxOutputSize) {
    uint8_t *Output = static_cast<uint8_t *>(std::malloc(OutputSize == 0 ? 1 : OutputSize));
    uint8_t *Scratch = static_cast<uint8_t *>(std::malloc(ScratchSize));
    VOID *Buffer = Output;
    UINT32 Authentication = 1;
    EFI_STATUS Status = TianoSectionDecode(Section, &Buffer, Scratch, &Authentication);
    if ((Status != EFI_SUCCESS && Status != EFI_INVALID_PARAMETER) || Authentication != 0 || Buffer != Output) {
      std::abort();
    }
    std::free(Scratch);
    std::free(Output);
  }
  std::free(Section);
  return 0;
}
