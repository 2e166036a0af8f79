#include "driver/platform/legacy_image_layout.h"
#include "sim/sweep/sweep_outcomes.h"

#include <stdexcept>


namespace sim {

namespace {

bool InFSegment(uint64_t Address) { return Address >= FSegmentBase && Address < FSegmentEnd; }

bool NotifyOf(const TraceRecord &R, const std::string &Context) {
  return R.What == TraceRecord::Kind::Notify && R.Trigger == Context;
}

}  // namespace

RunWindow FailedRun(Simulator &S, const SweepCase &Case) {
  const auto &All = S.Log().All();
  size_t Failed = All.size();
  for (size_t I = 0; I < All.size(); ++I) {
    if (All[I].What == TraceRecord::Kind::Call && All[I].Injected && All[I].Name == Case.Service) {
      Failed = I;
      break;
    }
  }
  RunWindow W{Failed, Failed, Failed < All.size() ? All[Failed].Trigger : Case.Context};
  while (W.Begin > 0 && All[W.Begin - 1].What != TraceRecord::Kind::Step && !NotifyOf(All[W.Begin], W.Context)) {
    --W.Begin;
  }
  while (W.End < All.size() && All[W.End].What != TraceRecord::Kind::Step &&
         !(W.End > Failed && NotifyOf(All[W.End], W.Context))) {
    ++W.End;
  }
  return W;
}

unsigned CallsIn(Simulator &S, const RunWindow &W, const char *Name) {
  unsigned N = 0;
  const auto &All = S.Log().All();
  for (size_t I = W.Begin; I < W.End; ++I) {
    N += All[I].What == TraceRecord::Kind::Call && All[I].Name == Name && All[I].Trigger == W.Context;
  }
  return N;
}

namespace {

unsigned StoresIn(const Trace &Log, const RunWindow &W) {
  unsigned N = 0;
  const auto &All = Log.All();
  for (size_t I = W.Begin; I < W.End; ++I) {
    N += All[I].What == TraceRecord::Kind::MemWrite && InFSegment(All[I].Address);
  }
  return N;
}

}  // namespace

unsigned FSegmentStores(Simulator &S, const RunWindow &W) { return StoresIn(S.Log(), W); }

unsigned FSegmentStores(const Trace &Log) { return StoresIn(Log, RunWindow{0, Log.All().size(), ""}); }

unsigned SucceededCalls(const Trace &Log, const char *Name, const char *Context) {
  unsigned N = 0;
  for (const auto &C : Log.Calls(Name)) {
    N += C.Trigger == Context && C.Status == EFI_SUCCESS;
  }
  return N;
}

std::vector<uint8_t> FSegmentBytes(Simulator &S) {
  std::vector<uint8_t> Bytes(FSegmentSize);
  for (uint64_t I = 0; I < FSegmentSize; ++I) {
    uint64_t Value = 0;
    (void)S.Memory().Read(FSegmentBase + I, 1, Value);
    Bytes[I] = static_cast<uint8_t>(Value);
  }
  return Bytes;
}

const UnfaultedBoot &Unfaulted(const SweepCase &Case) {
  if (Case.Baseline == nullptr) {
    throw std::logic_error("this outcome compares with the boot without the fault, and none was given");
  }
  return *Case.Baseline;
}

}  // namespace sim
