#include "sim/firmware/fault_plan.h"

namespace sim {

std::optional<EFI_STATUS> FaultPlan::Next(const std::string &Service) {
  unsigned N = ++Seen[Service];
  for (const auto &R : Rules) {
    if (R.Service == Service && (R.Call == 0 || R.Call == N)) {
      ++FiredCount[Service];
      return R.Status;
    }
  }
  return std::nullopt;
}

unsigned FaultPlan::CallsOf(const std::string &Service) const {
  auto It = Seen.find(Service);
  return It == Seen.end() ? 0 : It->second;
}

bool FaultPlan::Fired(const std::string &Service) const { return FiredCount.count(Service) != 0; }

}  // namespace sim
