// A platform component of the board that the driver talks to (the legacy services, the ACPI
// support protocol, the slot table, the board controller, ...). Each lives in its own file, reads
// its own section of the board file, installs what it provides, handles its script steps and adds
// its part to the report. components/component_list.cpp names them all.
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
  // Returns true when the component performs Step (for example "controllers-ready").
  virtual bool RunStep(Simulator &S, const ScriptStep &Step) { return false; }
  // After the last step: the component's own end-of-boot invariants.
  virtual void EndOfBoot(Simulator &S) {}
  // Adds the component's observations under its own keys.
  virtual void Report(Simulator &S, nlohmann::json &Report) {}
  // Renders those keys as text, if present.
  virtual void RenderText(const nlohmann::json &Report, std::ostream &Out) {}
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
