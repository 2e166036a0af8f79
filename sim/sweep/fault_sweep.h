// The fault sweep: boot once to list every call the driver makes, then boot again once for every
// (call, index, status) triple with that one call failed, and check each boot: no invariant
// violation other than those the fault itself causes, virtual time under 10 s, only the three
// variables the driver owns written ("Setup" only with the station-address bytes changed), and the
// outcome that the failed call's hook gives for that failure (sim/sweep/sweep_expectations.cpp).
#pragma once

#include <functional>
#include <memory>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim/board/board.h"
#include "sim/simulator.h"

namespace sim {

// What the boot without the fault left, for outcomes that compare with it.
struct UnfaultedBoot {
  Trace Log;
  nlohmann::json Report;  // its report document
};
UnfaultedBoot CaptureUnfaulted(Simulator &S);

struct SweepCase {
  std::string Service;
  unsigned Call = 0;      // 1-based index among the calls of Service
  EFI_STATUS Status = 0;
  std::string Context;    // what started the code that made the call in the baseline boot (TraceRecord::Trigger)
  EFI_GUID Guid{};        // the protocol or GUID argument of that call, if it has one
  std::shared_ptr<const UnfaultedBoot> Baseline = nullptr;
};

struct SweepFailure {
  SweepCase Case;
  std::vector<std::string> Problems;
  std::vector<std::string> Trace;
};

struct SweepSummary {
  unsigned CallsFailed = 0;   // distinct (service, index) pairs
  unsigned BootsRun = 0;      // baseline included
  unsigned Violations = 0;    // unexpected ones, over all boots
  double WallSeconds = 0;
  std::vector<SweepFailure> Failures;
  std::vector<SweepCase> Uncovered;  // failed calls no row of the table is about (one per kind)
};

// The statuses a call is failed with: those the driver tells apart for it, or one representative.
std::vector<EFI_STATUS> StatusesToInject(const std::string &Service);

SweepSummary RunFaultSweep(const BoardDescription &Board);

// The checks made after every boot of the sweep, read from the boot's report document (the
// expectations also from the trace where the report holds no run boundaries); problems are
// described in the returned list.
std::vector<std::string> CheckSweepBoot(Simulator &S, const BoardDescription &Board, const SweepCase *Case);

// A boot as an outcome reads it: its report document, which both the simulator and the
// real-firmware run write, and the simulator's trace for what the report does not hold (which run
// of a notification made a call, the stores and port writes one run made).
struct SweepBoot {
  Simulator &S;
  const nlohmann::json &Report;
};

// One expected outcome: for a failed call of Service made by the driver code that Context started
// ("entry point", "RunHooks" or "notify NAME", as real firmware can tell them; empty matches any),
// Check returns the problems seen.
struct SweepExpectation {
  const char *Service;
  const char *Context;
  const char *Outcome;  // what must hold, for people reading the table
  std::function<std::vector<std::string>(const SweepBoot &B, const SweepCase &Case)> Check;
  // The protocols (GUID arguments) the row is about; empty matches any.
  std::vector<EFI_GUID> Protocols = {};
};
const std::vector<SweepExpectation> &SweepExpectations();

// Whether some row of the table is about this failed call.
bool HasExpectation(const SweepCase &Case);

}  // namespace sim
