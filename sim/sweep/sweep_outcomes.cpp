#include "driver/platform/legacy_image_layout.h"
#include "sim/sweep/sweep_outcomes.h"

#include <algorithm>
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
    // Context is not tested here, unlike in CallsIn, so stores from nested notifications count
    // too.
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

std::string ContextOfCall(const nlohmann::json &Report, const nlohmann::json &Call) {
  static const std::string Prefix = "notification of event ";
  const std::string Context = Call.value("context", "");
  if (Context.compare(0, Prefix.size(), Prefix) != 0) {
    return Context;
  }
  const std::string Index = Context.substr(Prefix.size());
  for (const auto &E : ReportAt(Report, "events")) {
    if (std::to_string(E.value("index", -1)) != Index) continue;
    if (E.contains("group") && E["group"].is_string()) return "notify " + E["group"].get<std::string>();
    const auto &Watches = ReportAt(E, "protocol_notify");
    if (!Watches.empty() && Watches[0].is_string()) return "notify " + Watches[0].get<std::string>();
  }
  return "event " + Index;
}

unsigned ReportCalls(const nlohmann::json &Report, const char *Name, const char *Context, bool SucceededOnly) {
  unsigned N = 0;
  for (const auto &C : ReportAt(Report, "calls")) {
    if (C.value("name", "") != Name) continue;
    if (SucceededOnly && C.value("status", "") != "EFI_SUCCESS") continue;
    if (Context != nullptr && ContextOfCall(Report, C) != Context) continue;
    ++N;
  }
  return N;
}

bool ReportWrote(const nlohmann::json &Report, const std::string &Name) {
  const std::string Quoted = "\"" + Name + "\"";
  for (const auto &C : ReportAt(Report, "calls")) {
    const auto &Fields = ReportAt(C, "fields");
    if (C.value("name", "") == "SetVariable" && C.value("status", "") == "EFI_SUCCESS" && !Fields.empty() &&
        Fields[0] == Quoted) {
      return true;
    }
  }
  return false;
}

std::string ReportEntryStatus(const nlohmann::json &Report) {
  const nlohmann::json &Entry = ReportAt(Report, "verdict.entry");
  return Entry.is_string() ? Entry.get<std::string>() : "";
}

unsigned ReportRuns(const nlohmann::json &Report, const std::string &Trigger) {
  unsigned N = 0;
  for (const auto &E : ReportAt(Report, "events")) {
    nlohmann::json Pretend = {{"context", "notification of event " + std::to_string(E.value("index", -1))}};
    N += ContextOfCall(Report, Pretend) == Trigger ? E.value("runs", 0u) : 0u;
  }
  return N;
}

unsigned ReportRendezvousCompletions(const nlohmann::json &Report) {
  unsigned N = 0;
  for (const auto &C : ReportAt(Report, "calls")) {
    const auto &Fields = ReportAt(C, "fields");
    if (C.value("name", "") != "CloseEvent" || Fields.empty() || !Fields[0].is_string()) continue;
    const std::string Field = Fields[0].get<std::string>(), Prefix = "Event=event ";
    if (Field.compare(0, Prefix.size(), Prefix) != 0) continue;
    nlohmann::json Pretend = {{"context", "notification of event " + Field.substr(Prefix.size())}};
    N += ContextOfCall(Report, Pretend) == "notify ControllerReadyProtocol";
  }
  return N;
}

const nlohmann::json &ReportAt(const nlohmann::json &Object, const std::string &Path) {
  static const nlohmann::json Absent;
  const nlohmann::json *At = &Object;
  for (size_t Begin = 0; Begin <= Path.size();) {
    size_t End = std::min(Path.find('.', Begin), Path.size());
    if (!At->is_object()) return Absent;
    auto It = At->find(Path.substr(Begin, End - Begin));
    if (It == At->end()) return Absent;
    At = &*It;
    Begin = End + 1;
  }
  return *At;
}

uint64_t ReportHex(const nlohmann::json &Value) {
  return Value.is_string() ? std::stoull(Value.get<std::string>(), nullptr, 16) : 0;
}

const UnfaultedBoot &Unfaulted(const SweepCase &Case) {
  if (Case.Baseline == nullptr) {
    throw std::logic_error("this outcome compares with the boot without the fault, and none was given");
  }
  // The reference points at the caller's baseline, which must outlive its use.
  return *Case.Baseline;
}

}  // namespace sim
