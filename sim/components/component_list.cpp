// The board's components and board-file sections. A new device model adds one line to each list.
#include "sim/components/component.h"

namespace sim {

std::vector<std::unique_ptr<BoardComponent>> MakeComponents(const BoardDescription &Board) {
  std::vector<std::unique_ptr<BoardComponent>> All;
  (void)Board;
  return All;
}

const std::vector<BoardSection> &BoardSections() {
  static const std::vector<BoardSection> Sections = {};
  return Sections;
}

}  // namespace sim
