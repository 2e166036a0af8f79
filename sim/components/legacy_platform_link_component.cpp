#include "sim/components/legacy_platform_link_component.h"

#include "sim/simulator.h"

namespace sim {

void LegacyPlatformLinkComponent::Attach(Simulator &S) { S.Models().Link.Install(S.Plan().Link); }

}  // namespace sim
