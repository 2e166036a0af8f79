// Any bytes as a firmware image or file list: the reader refuses or reads them, never more than
// its bounds; what it reads lists without fault.
#include <cstddef>
#include <cstdint>

#include "tools/fwpack/image_listing.h"
#include "tools/fwpack/image_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  fwpack::ParseLimits Limits;
  Limits.MaxDecodedBytes = 32u << 20;
  Limits.MaxNodes = 100000;
  try {
    fwpack::ImageTree T = fwpack::ParseInput(std::make_shared<const fwpack::Bytes>(Data, Data + Size), Limits);
    (void)fwpack::ListImage(T);
  } catch (const fwpack::Refusal &) {
  }
  return 0;
}
