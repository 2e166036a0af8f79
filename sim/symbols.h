// Names of the host program's functions, for traces and reports ("RunMilestoneAHooks").
#pragma once

#include <string>

namespace sim {

std::string FunctionName(const void *Address);

}  // namespace sim
