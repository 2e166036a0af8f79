// Any bytes as a DXE_DEPEX body (described or refused), and as expression text: what compiles
// describes back without refusal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/fwpack/depex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  try {
    (void)fwpack::DescribeDepex(Data, Size);
  } catch (const fwpack::Refusal &) {
  }
  fwpack::Bytes Code;
  try {
    Code = fwpack::CompileDepex(std::string(reinterpret_cast<const char *>(Data), Size));
  } catch (const fwpack::Refusal &) {
    return 0;
  }
  try {
    (void)fwpack::DescribeDepex(Code.data(), Code.size());
  } catch (const fwpack::Refusal &) {
    std::abort();  // the compiler wrote an expression its own reader refuses
  }
  return 0;
}
