// The token store's part of the simulated board: the model (models/token_store.h) serves the
// driver; this component installs it, reports what it saw, and reads the board-file section.
#pragma once

#include "models/token_store.h"
#include "sim/components/component.h"

namespace sim {

class TokenStoreComponent : public BoardComponent {
 public:
  void Attach(Simulator &S) override;
};

// Section "tokens" of the board file.
void ReadTokenSection(const nlohmann::json &Value, const std::string &Path, BoardDescription &Board);
void WriteTokenSection(const BoardDescription &Board, nlohmann::json &Root);

}  // namespace sim
