// Runs platform code from inside a notification at TPL_CALLBACK, as a platform driver that installs
// interfaces from its own notification does: installations made there are delivered together once
// that notification returns.
#pragma once

#include <functional>

namespace sim {

class Simulator;

void RunFromCallbackNotification(Simulator &S, const std::function<void()> &Work);

}  // namespace sim
