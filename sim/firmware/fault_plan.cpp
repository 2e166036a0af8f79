#include "sim/firmware/fault_plan.h"

#include <algorithm>

#include "report/members.h"

namespace sim {

// The members of the one vocabulary (report/members.h) that a fault may be injected into, by name:
// the boot and runtime services first, then the members of the interfaces the board provides, each
// group in alphabetical order (the order the board schema lists them in).
const std::vector<std::string> &InjectableServiceNames() {
  static const std::vector<std::string> Names = [] {
    std::vector<std::pair<bool, std::string>> Injectable;
    for (UINTN I = 0; I < report::MemberCount; ++I) {
      const report::Member &M = report::MemberOf(static_cast<report::MemberId>(I));
      bool Service = M.Of == report::Interface::BootServices || M.Of == report::Interface::RuntimeServices;
      if (M.Faults == report::Fault::Injectable) Injectable.push_back({!Service, M.Name});
    }
    std::sort(Injectable.begin(), Injectable.end());
    std::vector<std::string> Sorted;
    for (auto &[Provided, Name] : Injectable) Sorted.push_back(std::move(Name));
    return Sorted;
  }();
  return Names;
}

bool IsInjectableService(const std::string &Name) {
  const auto &Names = InjectableServiceNames();
  return std::find(Names.begin(), Names.end(), Name) != Names.end();
}

std::optional<EFI_STATUS> FaultPlan::Next(const std::string &Service) {
  // Counted before the rules are searched, so the first call is number 1 and 0 is free to mean
  // every call. With a rule for call 2, only the second call fails.
  unsigned N = ++Seen[Service];
  // Rules are tried in the order they were added, and the first match decides the status.
  for (const auto &R : Rules) {
    if (R.Service == Service && (R.Call == 0 || R.Call == N)) {
      ++FiredCount[Service];
      return R.Status;
    }
  }
  return std::nullopt;
}

unsigned FaultPlan::CallsOf(const std::string &Service) const {
  // Uses find because indexing would add an entry for a service that was never called.
  auto It = Seen.find(Service);
  return It == Seen.end() ? 0 : It->second;
}

bool FaultPlan::Fired(const std::string &Service) const { return FiredCount.count(Service) != 0; }

}  // namespace sim
