// The legacy services' part of the simulated board: the model (models/legacy_services.h) places
// the F segment's image and serves the members; this component marks the stores dropped after an
// injected open failure as that fault's consequence, checks that every open is closed within the
// notification that opened it, and reports the F segment and the removals.
#pragma once

#include "models/legacy_services.h"
#include "sim/components/component.h"

namespace sim {

class LegacyServicesComponent : public BoardComponent {
 public:
  void Attach(Simulator &S) override;
  void EndOfBoot(Simulator &S) override;

  bool WindowOpen() const { return Model->WindowOpen(); }

 private:
  void CheckWindowPairs(Simulator &S);

  models::LegacyServices *Model = nullptr;
};

}  // namespace sim
