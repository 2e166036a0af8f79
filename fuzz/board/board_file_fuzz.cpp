// Board files as a user would hand them to boardsim: any text. The reader must refuse it with a
// message naming a field, or accept it; it never crashes and never throws anything else. An
// accepted board is written back as a template, which must read back to the same template.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sim/board/board_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  std::string Text(reinterpret_cast<const char *>(Data), Size);
  try {
    sim::BoardDescription Board = sim::ParseBoardFile(Text);
    std::string Written = sim::WriteBoardFile(Board);
    if (sim::WriteBoardFile(sim::ParseBoardFile(Written)) != Written) {
      std::abort();
    }
  } catch (const sim::BoardFileError &E) {
    if (E.what()[0] != '$') {
      std::abort();  // every refusal names the field by its JSON path
    }
  }
  return 0;
}
