/*
 * Attaching hands the plan's link description to the model for installation.
 */
#include "sim/components/legacy_platform_link.h"

#include "sim/simulator.h"

namespace sim {

void LegacyPlatformLinkModel::Attach(Simulator &S) { S.Models().Link.Install(S.Plan().Link); }

}  // namespace sim
