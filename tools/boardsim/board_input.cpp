// Board files read through the tools' checked input: a directory or an unreadable file is named
// as such, not handed to the JSON parser as an empty text.
#include "tools/boardsim/board_input.h"

#include <unistd.h>

#include <algorithm>

#include "sim/board/board_file.h"
#include "tools/cli/failure.h"
#include "tools/cli/files.h"

namespace {

// Larger than any board file with its Setup record and tables inline.
constexpr uint64_t MaxBoardFile = 64ull << 20;

// How to make a missing file that a script beside it writes: the boards' generated images have
// "make_NAME.py" beside "NAME.bin" (boards/make_legacy_image.py writes legacy-image.bin).
std::string MakerHint(const std::string &File) {
  size_t Slash = File.rfind('/');
  std::string Folder = Slash == std::string::npos ? "." : File.substr(0, Slash);
  std::string Stem = File.substr(Slash == std::string::npos ? 0 : Slash + 1);
  Stem = Stem.substr(0, Stem.rfind('.'));
  std::replace(Stem.begin(), Stem.end(), '-', '_');
  std::string Script = Folder + "/make_" + Stem + ".py";
  if (access(Script.c_str(), R_OK) != 0) {
    return "";
  }
  return " (python3 " + Script + " " + File + " writes it)";
}

}  // namespace

std::string BoardName(const std::string &Path) {
  return Path.empty() ? "the reference board" : Path == cli::StandardStream ? "standard input" : Path;
}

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
  } catch (const sim::BoardFileUnreadable &E) {
    throw cli::Failure(cli::ExitIoError, BoardName(Path) + ": refused: " + E.what() + MakerHint(E.File));
  } catch (const sim::BoardFileError &E) {
    throw cli::Refused(BoardName(Path) + ": refused: " + E.what());
  }
}
