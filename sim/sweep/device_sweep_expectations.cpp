// What the slot report and the storage rendezvous give when one of their calls fails.
#include "sim/sweep/device_sweep_expectations.h"

#include "driver/devices/slot_inventory.h"
#include "driver/devices/storage_rendezvous.h"
#include "driver/devices/nic_policy.h"
#include "driver/platform/legacy_bios_protocol.h"
#include "driver/platform/pci_io_protocol.h"
#include "sim/components/board_controller.h"
#include "sim/components/device_records_component.h"
#include "sim/sweep/sweep_outcomes.h"

namespace sim {

namespace {

using Problems = std::vector<std::string>;

unsigned Succeeded(Simulator &S, const char *Service, const char *Context) {
  unsigned N = 0;
  for (const auto &C : S.Log().Calls(Service)) {
    N += C.Context == Context && C.Status == EFI_SUCCESS;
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
    unsigned Got = SucceededCalls(S.Log(), Call, "OnStorageControllerReady");
    unsigned Want = SucceededCalls(Unfaulted(C).Log, Call, "OnStorageControllerReady");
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
    if (R.What != TraceRecord::Kind::Call || R.Context != W.Context) continue;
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
      {"LocateProtocol", "ReportSlotInventory", "no slot table: that run sends nothing to the board controller",
       [](Simulator &S, const SweepCase &) {
         unsigned Summaries = 0;
         for (const auto &R : S.Component<BoardController>()->Reports()) Summaries += R.Kind == 0;
         unsigned Located = 0;
         for (const auto &C : S.Log().Calls("LocateProtocol")) {
           Located += C.Context == "ReportSlotInventory" && C.Status == EFI_SUCCESS &&
                      GuidEquals(C.Guid, PlatformSlotProtocolGuid);
         }
         return Summaries == Located ? Problems{} : Problems{"summaries sent without a slot table"};
       },
       {PlatformSlotProtocolGuid}},
      {"Stall", "ReportSlotInventory", "a failed stall changes nothing: the run still ends with its summary",
       [](Simulator &S, const SweepCase &) { return EndsWithSummary(S); }},
      {"GetVariable", "OnStorageControllerReady", "\"Setup\" unreadable: the rendezvous completes at that run",
       [](Simulator &S, const SweepCase &) {
         return RendezvousDone != 0 ? Problems{} : Problems{"the rendezvous stayed open"};
       }},
      {"CreateEventEx", "OnStorageControllerReady", "the group is not signalled; the rendezvous stays complete",
       [](Simulator &S, const SweepCase &) {
         Problems P;
         if (RendezvousDone == 0) P.push_back("the rendezvous was undone");
         if (Succeeded(S, "SignalEvent", "OnStorageControllerReady") != 0) P.push_back("the group was signalled");
         return P;
       }},
      {"ConnectController", "OnStorageControllerReady", "the group is still signalled, once",
       [](Simulator &S, const SweepCase &) {
         unsigned N = Succeeded(S, "SignalEvent", "OnStorageControllerReady");
         return N == 1 ? Problems{} : Problems{"the group was signalled " + std::to_string(N) + " times"};
       }},
      {"PlatformHandleQuery", "OnStorageControllerReady", "nothing is connected; the group is still signalled",
       [](Simulator &S, const SweepCase &) {
         Problems P;
         if (!S.Log().Calls("ConnectController").empty()) P.push_back("a controller was connected");
         if (Succeeded(S, "SignalEvent", "OnStorageControllerReady") != 1) P.push_back("the group was not signalled");
         return P;
       }},
      {"LocateProtocol", "OnStorageControllerReady", "no peer: the rendezvous goes on as without the fault",
       RendezvousAsUnfaulted, {RendezvousPeerProtocolGuid}},
      {"PeerQuery", "OnStorageControllerReady", "not examined: the rendezvous goes on as without the fault",
       RendezvousAsUnfaulted},
      {"LocateHandle", "OnStorageControllerReady", "no handle: that notification counts nothing, the rendezvous stays open",
       FailedHandleCountedNothing},
      {"HandleProtocol", "OnStorageControllerReady",
       "no PCI I/O: EFI_UNSUPPORTED completes the rendezvous at that notification, any other error leaves it open",
       [](Simulator &S, const SweepCase &C) {
         if (C.Status != EFI_UNSUPPORTED) return FailedHandleCountedNothing(S, C);
         RunWindow W = FailedRun(S, C);
         return CallsIn(S, W, "CreateEventEx") == 1 ? Problems{} : Problems{"the rendezvous did not complete"};
       },
       {EfiPciIoProtocolGuid}},
      {"GetLocation", "OnStorageControllerReady", "no location: that notification counts nothing, the rendezvous stays open",
       FailedHandleCountedNothing},
      {"LocateProtocol", "OnStorageControllerReady", "no legacy BIOS: nothing is connected, the group is still signalled",
       [](Simulator &S, const SweepCase &) {
         Problems P;
         if (!S.Log().Calls("ConnectController").empty()) P.push_back("a controller was connected");
         if (Succeeded(S, "SignalEvent", "OnStorageControllerReady") != 1) P.push_back("the group was not signalled once");
         return P;
       },
       {EfiLegacyBiosProtocolGuid}},
      {"CloseEvent", "OnStorageControllerReady", "not examined: the group is signalled once, the rendezvous completes once",
       [](Simulator &S, const SweepCase &) {
         Problems P;
         if (RendezvousDone != 1) P.push_back("the rendezvous completed " + std::to_string(RendezvousDone) + " times");
         if (Succeeded(S, "SignalEvent", "OnStorageControllerReady") != 1) P.push_back("the group was not signalled once");
         return P;
       }},
      {"SignalEvent", "OnStorageControllerReady", "not examined: the group event is still closed",
       [](Simulator &S, const SweepCase &C) {
         RunWindow W = FailedRun(S, C);
         return CallsIn(S, W, "CloseEvent") >= 1 ? Problems{} : Problems{"the group event was not closed"};
       }},
      {"GetVariable", "ApplyNicPolicy", "\"Setup\" unreadable: that record's flag is kept",
       [](Simulator &S, const SweepCase &C) { return FlagsKeptByTheFailedRun(S, C); }},
      {"LocateHandle", "ApplyNicPolicy", "no handle: no flag is changed by that notification",
       [](Simulator &S, const SweepCase &C) { return FlagsKeptByTheFailedRun(S, C); }},
      {"HandleProtocol", "ApplyNicPolicy", "no record: no flag is changed by that notification",
       [](Simulator &S, const SweepCase &C) { return FlagsKeptByTheFailedRun(S, C); },
       {DeviceRecordProtocolGuid}},
      {"Pci.Read", "ApplyNicPolicy", "class unreadable: that record's flag is kept",
       [](Simulator &S, const SweepCase &C) { return FlagsKeptByTheFailedRun(S, C); }},
      {"GetLocation", "ApplyNicPolicy", "no location: the first rule does not apply, the second compares bus 0",
       [](Simulator &S, const SweepCase &C) { return FlagsKeptByTheFailedRun(S, C, true); }},
  };
  Rows.insert(Rows.end(), Devices.begin(), Devices.end());
  return Rows;
}

}  // namespace sim
