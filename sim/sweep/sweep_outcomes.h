// Helpers for the sweep's outcome rows: the notification run that made the failed call, what that
// run did, and the same boot without the fault to compare with.
#pragma once

#include <cstdint>
#include <vector>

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

// The boot of the same board without the fault.
const UnfaultedBoot &Unfaulted(const SweepCase &Case);

}  // namespace sim
