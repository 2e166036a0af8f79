// The board's components and board-file sections. A new device model adds one line to each list.
#include "sim/components/component.h"
#include "sim/components/legacy_bios.h"
#include "sim/components/legacy_board_section.h"
#include "sim/components/legacy_services.h"

namespace sim {

std::vector<std::unique_ptr<BoardComponent>> MakeComponents(const BoardDescription &Board) {
  std::vector<std::unique_ptr<BoardComponent>> All;
  (void)Board;
  All.push_back(std::make_unique<LegacyBiosComponent>());
  All.push_back(std::make_unique<LegacyServicesComponent>());
  return All;
}

const std::vector<BoardSection> &BoardSections() {
  static const std::vector<BoardSection> Sections = {
      LegacyBoardSection(),
  };
  return Sections;
}

}  // namespace sim
