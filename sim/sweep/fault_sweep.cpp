#include "sim/sweep/fault_sweep.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>

#include "driver/platform/setup_variable.h"
#include "sim/efi_names.h"
#include "sim/report.h"
#include "sim/sweep/sweep_outcomes.h"

namespace sim {

namespace {

// A boot of the driver never needs this much virtual time; more means a wait that does not end.
constexpr uint64_t VirtualTimeLimitUs = 10'000'000;

// The names are compared exactly, including case. A new variable written by the driver has to be
// added here, or each boot that writes it fails.
bool OwnedVariable(const std::string &Name) { return Name == "GNVS_PTR" || Name == "LastSsdState" || Name == "Setup"; }

}  // namespace

UnfaultedBoot CaptureUnfaulted(Simulator &S) {
  UnfaultedBoot U;
  U.Log = S.Log();
  U.Report = BuildReport(S, false);
  return U;
}

std::vector<EFI_STATUS> StatusesToInject(const std::string &Service) {
  // The list holds statuses that lead the driver down different paths, so each one costs an extra
  // boot per call of the service.
  if (Service == "HandleProtocol") {
    return {EFI_UNSUPPORTED, EFI_INVALID_PARAMETER};
  }
  if (Service == "GetVariable") {
    return {EFI_NOT_FOUND, EFI_BUFFER_TOO_SMALL};
  }
  if (Service == "AllocatePages" || Service == "AllocatePool") {
    return {EFI_OUT_OF_RESOURCES};
  }
  return {EFI_DEVICE_ERROR};
}

namespace {

bool RowMatches(const SweepExpectation &E, const SweepCase &Case) {
  // A row without protocols starts as a match; otherwise one equal GUID is enough.
  bool ProtocolMatches = E.Protocols.empty();
  for (const EFI_GUID &G : E.Protocols) {
    ProtocolMatches |= GuidEquals(G, Case.Guid);
  }
  // An empty context string matches every caller, which is tested by its first character being the
  // terminator.
  return Case.Service == E.Service && (E.Context[0] == 0 || Case.Context == E.Context) && ProtocolMatches;
}

}  // namespace

bool HasExpectation(const SweepCase &Case) {
  const auto &Rows = SweepExpectations();
  return std::any_of(Rows.begin(), Rows.end(), [&](const SweepExpectation &E) { return RowMatches(E, Case); });
}

std::vector<std::string> CheckSweepBoot(Simulator &S, const BoardDescription &Board, const SweepCase *Case) {
  std::vector<std::string> Problems;
  const nlohmann::json Report = BuildReport(S, false);
  for (const auto &V : ReportAt(Report, "violations")) {
    if (V.value("caused_by_injected_fault", false) != true) {
      Problems.push_back("invariant violation [" + V.value("kind", "") + "] " + V.value("message", ""));
    }
  }
  const nlohmann::json &Time = ReportAt(Report, "virtual_time_us");
  if (Time.is_number() && Time.get<uint64_t>() >= VirtualTimeLimitUs) {
    Problems.push_back("virtual time " + std::to_string(Time.get<uint64_t>()) + " us");
  }
  for (const auto &W : ReportAt(Report, "variables_written")) {
    const std::string Name = W.value("name", "");
    if (!OwnedVariable(Name)) {
      Problems.push_back("wrote a variable the driver does not own: \"" + Name + "\"");
    }
    if (Name == "Setup" && Board.Setup) {
      const std::string Data = W.value("data", "");
      if (Data.size() != 2 * SetupDataSize || Board.Setup->size() != SetupDataSize) {
        Problems.push_back("wrote \"Setup\" with " + std::to_string(W.value("size", 0u)) + " bytes");
      } else {
        for (size_t I = 0; I < SetupDataSize; ++I) {
          bool Station = I >= OnboardLanMacOffset && I < OnboardLanMacOffset + OnboardLanMacLength;
          if (!Station && std::stoul(Data.substr(2 * I, 2), nullptr, 16) != (*Board.Setup)[I]) {
            Problems.push_back("wrote \"Setup\" with byte " + std::to_string(I) + " changed");
            break;
          }
        }
      }
    }
  }
  if (Case != nullptr) {
    const SweepBoot Boot{S, Report};
    for (const auto &E : SweepExpectations()) {
      if (RowMatches(E, *Case)) {
        for (auto &P : E.Check(Boot, *Case)) {
          Problems.push_back(std::string(E.Outcome) + ": " + P);
        }
      }
    }
  }
  return Problems;
}

SweepSummary RunFaultSweep(const BoardDescription &Board) {
  auto Start = std::chrono::steady_clock::now();
  SweepSummary Summary;
  std::vector<SweepCase> Cases;
  std::shared_ptr<const UnfaultedBoot> Unfaulted;
  {
    Simulator Baseline(Board);
    Baseline.Boot();
    Unfaulted = std::make_shared<const UnfaultedBoot>(CaptureUnfaulted(Baseline));
    ++Summary.BootsRun;
    auto Problems = CheckSweepBoot(Baseline, Board, nullptr);
    if (!Problems.empty()) {
      Summary.Failures.push_back({{"(baseline)", 0, 0, ""}, Problems, {}});
    }
    std::map<std::string, unsigned> Seen;
    for (const auto &R : Baseline.Log().All()) {
      if (R.What != TraceRecord::Kind::Call || Baseline.Fw().Faults.CallsOf(R.Name) == 0) {
        continue;  // calls without a status cannot be failed
      }
      unsigned Index = ++Seen[R.Name];
      ++Summary.CallsFailed;
      for (EFI_STATUS Status : StatusesToInject(R.Name)) {
        Cases.push_back({R.Name, Index, Status, R.Trigger, R.Guid, Unfaulted});
      }
      SweepCase Kind{R.Name, Index, 0, R.Trigger, R.Guid};
      bool Listed = std::any_of(Summary.Uncovered.begin(), Summary.Uncovered.end(), [&](const SweepCase &U) {
        return U.Service == Kind.Service && U.Context == Kind.Context && GuidEquals(U.Guid, Kind.Guid);
      });
      if (!Listed && !HasExpectation(Kind)) {
        Summary.Uncovered.push_back(Kind);
      }
    }
  }
  for (const auto &Case : Cases) {
    BoardDescription Faulty = Board;
    Faulty.Faults.push_back({Case.Service, Case.Call, Case.Status});
    Simulator S(Faulty);
    S.Boot();
    ++Summary.BootsRun;
    auto Problems = CheckSweepBoot(S, Faulty, &Case);
    for (const auto &V : S.Fw().Violations) {
      Summary.Violations += V.CausedByFault ? 0 : 1;
    }
    if (!Problems.empty()) {
      Summary.Failures.push_back({Case, Problems, FormatTrace(S.Log().All(), Faulty.PciExpressBase)});
    }
  }
  Summary.WallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  return Summary;
}

}  // namespace sim
