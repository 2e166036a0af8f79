// A platform component of the simulated board: it installs its board model (models/) or, for the
// parts only a simulated machine has (the PCI bus driver's PCI I/O, the board controller, the
// onboard LAN controller), plays that part itself, reads its section of the board file, checks its
// end-of-boot invariants and adds its part to the report. components/component_list.cpp names them.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "sim/board/board.h"

namespace sim {

class Simulator;

class BoardComponent {
 public:
  virtual ~BoardComponent() = default;
  // After the machine and firmware exist, before the first script step.
  virtual void Attach(Simulator &S) {}
  // After the last step: the component's own end-of-boot invariants.
  virtual void EndOfBoot(Simulator &S) {}
};

// Every component of a board, in attach order.
std::vector<std::unique_ptr<BoardComponent>> MakeComponents(const BoardDescription &Board);

// Board-file sections of the components: each reads its own top-level key into the description
// and writes it back for the template.
struct BoardSection {
  const char *Key;
  void (*Read)(const nlohmann::json &Value, const std::string &Path, BoardDescription &Board);
  void (*Write)(const BoardDescription &Board, nlohmann::json &Root);
};
const std::vector<BoardSection> &BoardSections();

}  // namespace sim
