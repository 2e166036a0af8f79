// The legacy platform link's part of the simulated board: the model
// (models/legacy_platform_link.h) sets the link in the legacy BIOS instance and answers the
// driver's handle queries.
#pragma once

#include "sim/components/component.h"

namespace sim {

class LegacyPlatformLinkComponent : public BoardComponent {
 public:
  void Attach(Simulator &S) override;
};

}  // namespace sim
