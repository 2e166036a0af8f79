// Board files read through the tools' checked input: a directory or an unreadable file is named
// as such, not handed to the JSON parser as an empty text.
#include "tools/boardsim/board_input.h"

#include "sim/board/board_file.h"
#include "tools/cli/failure.h"
#include "tools/cli/files.h"

namespace {

// Larger than any board file with its Setup record and tables inline.
constexpr uint64_t MaxBoardFile = 64ull << 20;

}  // namespace

sim::BoardDescription LoadBoard(const std::string &Path) {
  if (Path.empty()) {
    return sim::ReferenceBoard();
  }
  std::string Text = cli::ReadTextInput(Path, MaxBoardFile);
  // Files the board names (an F-segment image, a DSDT) are found beside it.
  std::string Folder = Path == cli::StandardStream || Path.find('/') == std::string::npos
                           ? "."
                           : Path.substr(0, Path.rfind('/'));
  try {
    return sim::ParseBoardFile(Text, Folder.empty() ? "/" : Folder);
  } catch (const sim::BoardFileError &E) {
    throw cli::Refused("board refused: " + std::string(E.what()));
  }
}
