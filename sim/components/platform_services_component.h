// The platform services' part of the simulated board: the model (models/platform_services.h)
// serves the driver; this component installs it, reports its calls, and reads the board-file
// section.
#pragma once

#include "models/platform_services.h"
#include "sim/components/component.h"

namespace sim {

class PlatformServicesComponent : public BoardComponent {
 public:
  void Attach(Simulator &S) override;
};

// Section "platform_services" of the board file.
void ReadPlatformServicesSection(const nlohmann::json &Value, const std::string &Path, BoardDescription &Board);
void WritePlatformServicesSection(const BoardDescription &Board, nlohmann::json &Root);

}  // namespace sim
