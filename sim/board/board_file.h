// Board files: JSON text to a BoardDescription and back. Every field is checked for its type,
// range and size; an unknown field, a wrong type or an impossible value is refused with a
// BoardFileError whose message starts with the field's JSON path ("$.setup.bytes.500").
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "sim/board/board.h"

namespace sim {

class BoardFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file the board names (its F-segment image) that cannot be opened: File is the path tried.
class BoardFileUnreadable : public BoardFileError {
 public:
  BoardFileUnreadable(const std::string &Reason, std::string File) : BoardFileError(Reason), File(std::move(File)) {}
  std::string File;
};

// Parses and validates a board file. Relative paths inside it are taken from BaseDirectory.
BoardDescription ParseBoardFile(const std::string &Text, const std::string &BaseDirectory = ".");
BoardDescription LoadBoardFile(const std::string &Path);

// The board as a board file, every field written out: a template to copy and edit.
std::string WriteBoardFile(const BoardDescription &Board);

}  // namespace sim
