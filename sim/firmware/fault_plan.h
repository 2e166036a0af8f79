// Fault injection: make any service or component member fail, by name and by its n-th call, with
// a chosen status. Calls are counted per name across the whole boot.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "driver/platform/uefi_base.h"

namespace sim {

struct FaultRule {
  std::string Service;
  unsigned Call = 0;  // 1-based index of the call to fail; 0 fails every call
  EFI_STATUS Status = 0;
};

// Every name a fault rule may give: the boot and runtime services that return a status, and the
// board components' members that consult the plan. A rule naming anything else could never fire.
const std::vector<std::string> &InjectableServiceNames();
bool IsInjectableService(const std::string &Name);

class FaultPlan {
 public:
  void Add(FaultRule Rule) { Rules.push_back(std::move(Rule)); }
  // Counts one call of Service and returns the status to fail it with, if a rule says so.
  std::optional<EFI_STATUS> Next(const std::string &Service);
  unsigned CallsOf(const std::string &Service) const;
  const std::map<std::string, unsigned> &Counts() const { return Seen; }
  const std::vector<FaultRule> &All() const { return Rules; }
  // Whether any injected fault has fired for Service so far.
  bool Fired(const std::string &Service) const;

 private:
  std::vector<FaultRule> Rules;
  std::map<std::string, unsigned> Seen;
  std::map<std::string, unsigned> FiredCount;
};

}  // namespace sim
