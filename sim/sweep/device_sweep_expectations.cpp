// What the slot report and the storage rendezvous give when one of their calls fails.
#include "sim/sweep/device_sweep_expectations.h"

#include "driver/platform/legacy_bios_protocol.h"
#include "driver/platform/pci_io_protocol.h"
#include "sim/components/board_controller.h"
#include "sim/components/device_records_component.h"
#include "sim/components/storage_readiness.h"
#include "sim/sweep/sweep_outcomes.h"

namespace sim {

namespace {

using Problems = std::vector<std::string>;

unsigned Succeeded(Simulator &S, const char *Service, const char *Context) {
  unsigned N = 0;
  for (const auto &C : S.Log().Calls(Service)) {
    N += C.Trigger == Context && C.Status == EFI_SUCCESS;
  }
  return N;
}

Problems EndsWithSummary(Simulator &S) {
  const auto *B = S.Component<BoardController>();
  if (B == nullptr || B->Reports().empty() || B->Reports().back().Kind != 0) {
    return {"the run did not end with its summary"};
  }
  return {};
}

// The rendezvous completed, connected and signalled as in the boot without the fault.
Problems RendezvousAsUnfaulted(Simulator &S, const SweepCase &C) {
  Problems P;
  for (const char *Call : {"ConnectController", "SignalEvent"}) {
    unsigned Got = SucceededCalls(S.Log(), Call, "notify ControllerReadyProtocol");
    unsigned Want = SucceededCalls(Unfaulted(C).Log, Call, "notify ControllerReadyProtocol");
    if (Got != Want) {
      P.push_back(std::string(Call) + " " + std::to_string(Got) + " time(s), " + std::to_string(Want) +
                  " without the fault");
    }
  }
  return P;
}

// The failed examination counted nothing: a completion in that notification came from a later
// handle, which the notification asked for after the failure.
Problems FailedHandleCountedNothing(Simulator &S, const SweepCase &C) {
  RunWindow W = FailedRun(S, C);
  const auto &All = S.Log().All();
  bool Failed = false, AskedAgain = false;
  for (size_t I = W.Begin; I < W.End; ++I) {
    const TraceRecord &R = All[I];
    if (R.What != TraceRecord::Kind::Call || R.Trigger != W.Context) continue;
    if (R.Injected) Failed = true;
    if (Failed && !R.Injected && R.Name == "LocateHandle") AskedAgain = true;
    if (Failed && R.Name == "CreateEventEx" && !AskedAgain) return {"the failed handle completed the rendezvous"};
  }
  return {};
}

// Every record's flag is as in the boot without the fault, or kept as the provider set it: a
// failed notification changes no flag (and the records queued behind it may be examined by later
// notifications). Rule2Bus0: a failed GetLocation applies the second rule to bus 0, clearing.
Problems FlagsKeptByTheFailedRun(Simulator &S, const SweepCase &C, bool Rule2Bus0 = false) {
  const models::DeviceRecords &Got = S.Models().Records;
  const auto &Want = Unfaulted(C).DeviceFlags;
  for (size_t I = 0; I < Got.Plan().Count && I < Want.size(); ++I) {
    uint8_t Flag = Got.Flag(I);
    if (Flag != Want[I] && Flag != Got.InitialFlag(I) && !(Rule2Bus0 && Flag == 0)) {
      return {"record " + std::to_string(I) + " flag " + std::to_string(Flag) + " is neither as without the fault nor kept"};
    }
  }
  return {};
}

}  // namespace

std::vector<SweepExpectation> WithDeviceExpectations(std::vector<SweepExpectation> Rows) {
  const std::vector<SweepExpectation> Devices = {
      {"LocateProtocol", "notify PciEnumerationComplete", "no slot table: that run sends nothing to the board controller",
       [](Simulator &S, const SweepCase &) {
         unsigned Summaries = 0;
         for (const auto &R : S.Component<BoardController>()->Reports()) Summaries += R.Kind == 0;
         unsigned Located = 0;
         for (const auto &C : S.Log().Calls("LocateProtocol")) {
           Located += C.Trigger == "notify PciEnumerationComplete" && C.Status == EFI_SUCCESS &&
                      GuidEquals(C.Guid, PlatformSlotProtocolGuid);
         }
         return Summaries == Located ? Problems{} : Problems{"summaries sent without a slot table"};
       },
       {PlatformSlotProtocolGuid}},
      {"Stall", "notify PciEnumerationComplete", "a failed stall changes nothing: the run still ends with its summary",
       [](Simulator &S, const SweepCase &) { return EndsWithSummary(S); }},
      {"GetVariable", "notify ControllerReadyProtocol", "\"Setup\" unreadable: the rendezvous completes at that run",
       [](Simulator &S, const SweepCase &) {
         return RendezvousCompletions(S) != 0 ? Problems{} : Problems{"the rendezvous stayed open"};
       }},
      {"CreateEventEx", "notify ControllerReadyProtocol", "the group is not signalled; the rendezvous stays complete",
       [](Simulator &S, const SweepCase &) {
         Problems P;
         if (RendezvousCompletions(S) == 0) P.push_back("the rendezvous was undone");
         if (Succeeded(S, "SignalEvent", "notify ControllerReadyProtocol") != 0) P.push_back("the group was signalled");
         return P;
       }},
      {"ConnectController", "notify ControllerReadyProtocol", "the group is still signalled, once",
       [](Simulator &S, const SweepCase &) {
         unsigned N = Succeeded(S, "SignalEvent", "notify ControllerReadyProtocol");
         return N == 1 ? Problems{} : Problems{"the group was signalled " + std::to_string(N) + " times"};
       }},
      {"PlatformHandleQuery", "notify ControllerReadyProtocol", "nothing is connected; the group is still signalled",
       [](Simulator &S, const SweepCase &) {
         Problems P;
         if (!S.Log().Calls("ConnectController").empty()) P.push_back("a controller was connected");
         if (Succeeded(S, "SignalEvent", "notify ControllerReadyProtocol") != 1) P.push_back("the group was not signalled");
         return P;
       }},
      {"LocateProtocol", "notify ControllerReadyProtocol", "no peer: the rendezvous goes on as without the fault",
       RendezvousAsUnfaulted, {RendezvousPeerProtocolGuid}},
      {"PeerQuery", "notify ControllerReadyProtocol", "not examined: the rendezvous goes on as without the fault",
       RendezvousAsUnfaulted},
      {"LocateHandle", "notify ControllerReadyProtocol", "no handle: that notification counts nothing, the rendezvous stays open",
       FailedHandleCountedNothing},
      {"HandleProtocol", "notify ControllerReadyProtocol",
       "no PCI I/O: EFI_UNSUPPORTED completes the rendezvous at that notification, any other error leaves it open",
       [](Simulator &S, const SweepCase &C) {
         if (C.Status != EFI_UNSUPPORTED) return FailedHandleCountedNothing(S, C);
         RunWindow W = FailedRun(S, C);
         return CallsIn(S, W, "CreateEventEx") == 1 ? Problems{} : Problems{"the rendezvous did not complete"};
       },
       {EfiPciIoProtocolGuid}},
      {"GetLocation", "notify ControllerReadyProtocol", "no location: that notification counts nothing, the rendezvous stays open",
       FailedHandleCountedNothing},
      {"LocateProtocol", "notify ControllerReadyProtocol", "no legacy BIOS: nothing is connected, the group is still signalled",
       [](Simulator &S, const SweepCase &) {
         Problems P;
         if (!S.Log().Calls("ConnectController").empty()) P.push_back("a controller was connected");
         if (Succeeded(S, "SignalEvent", "notify ControllerReadyProtocol") != 1) P.push_back("the group was not signalled once");
         return P;
       },
       {EfiLegacyBiosProtocolGuid}},
      {"CloseEvent", "notify ControllerReadyProtocol", "not examined: the group is signalled once, the rendezvous completes once",
       [](Simulator &S, const SweepCase &) {
         Problems P;
         unsigned Completions = RendezvousCompletions(S);
         if (Completions != 1) P.push_back("the rendezvous completed " + std::to_string(Completions) + " times");
         if (Succeeded(S, "SignalEvent", "notify ControllerReadyProtocol") != 1) P.push_back("the group was not signalled once");
         return P;
       }},
      {"SignalEvent", "notify ControllerReadyProtocol", "not examined: the group event is still closed",
       [](Simulator &S, const SweepCase &C) {
         RunWindow W = FailedRun(S, C);
         return CallsIn(S, W, "CloseEvent") >= 1 ? Problems{} : Problems{"the group event was not closed"};
       }},
      {"GetVariable", "notify DeviceRecordProtocol", "\"Setup\" unreadable: that record's flag is kept",
       [](Simulator &S, const SweepCase &C) { return FlagsKeptByTheFailedRun(S, C); }},
      {"LocateHandle", "notify DeviceRecordProtocol", "no handle: no flag is changed by that notification",
       [](Simulator &S, const SweepCase &C) { return FlagsKeptByTheFailedRun(S, C); }},
      {"HandleProtocol", "notify DeviceRecordProtocol", "no record: no flag is changed by that notification",
       [](Simulator &S, const SweepCase &C) { return FlagsKeptByTheFailedRun(S, C); },
       {DeviceRecordProtocolGuid}},
      {"Pci.Read", "notify DeviceRecordProtocol", "class unreadable: that record's flag is kept",
       [](Simulator &S, const SweepCase &C) { return FlagsKeptByTheFailedRun(S, C); }},
      {"GetLocation", "notify DeviceRecordProtocol", "no location: the first rule does not apply, the second compares bus 0",
       [](Simulator &S, const SweepCase &C) { return FlagsKeptByTheFailedRun(S, C, true); }},
  };
  Rows.insert(Rows.end(), Devices.begin(), Devices.end());
  return Rows;
}

}  // namespace sim
