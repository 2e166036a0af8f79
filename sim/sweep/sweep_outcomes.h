// Helpers for the sweep's outcome rows: what the boot's report document says (the calls, the
// events and the board's areas, as both the simulator and the real-firmware run write them), the
// notification run that made the failed call and what that run did (from the simulator's trace: the
// report keeps no run boundaries and no individual stores), and the same boot without the fault.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/sweep/fault_sweep.h"

namespace sim {

// Trace indexes [Begin, End) of the run of the failed call's notification (or of the entry).
struct RunWindow {
  size_t Begin = 0, End = 0;
  std::string Context;  // what started that code (TraceRecord::Trigger)
};
RunWindow FailedRun(Simulator &S, const SweepCase &Case);

// Calls of Name made by the window's own code (not by notifications nested in it).
unsigned CallsIn(Simulator &S, const RunWindow &W, const char *Name);
// Stores into the F segment within the window, or in the whole boot.
unsigned FSegmentStores(Simulator &S, const RunWindow &W);
unsigned FSegmentStores(const Trace &Log);
// Successful calls of Name by the code that Context started, over the whole boot.
unsigned SucceededCalls(const Trace &Log, const char *Name, const char *Context);
// The F segment's bytes as the boot left them.
std::vector<uint8_t> FSegmentBytes(Simulator &S);

// What started the code that made a call of the report's "calls" ("entry point", "RunHooks",
// "notify NAME" for an event's group or first watched protocol), as the sweep's cases name it.
std::string ContextOfCall(const nlohmann::json &Report, const nlohmann::json &Call);
// The report's calls of Name, by the code Context started (null: any), successful ones only if asked.
unsigned ReportCalls(const nlohmann::json &Report, const char *Name, const char *Context = nullptr,
                     bool SucceededOnly = false);
// Whether the report holds a successful write of the variable Name.
bool ReportWrote(const nlohmann::json &Report, const std::string &Name);
// The entry point's status as the verdict names it.
std::string ReportEntryStatus(const nlohmann::json &Report);
// Runs of the driver's events whose notification Trigger names ("notify NAME").
unsigned ReportRuns(const nlohmann::json &Report, const std::string &Trigger);
// Closes of the rendezvous: the driver's event that watches readiness installations.
unsigned ReportRendezvousCompletions(const nlohmann::json &Report);
// The value at Path ("areas.tokens.accesses": keys joined by dots) of a report object, or null
// where a key on the way is absent (no copy).
const nlohmann::json &ReportAt(const nlohmann::json &Object, const std::string &Path);
// A value in the report's "0x" notation.
uint64_t ReportHex(const nlohmann::json &Value);

// The boot of the same board without the fault.
const UnfaultedBoot &Unfaulted(const SweepCase &Case);

}  // namespace sim
