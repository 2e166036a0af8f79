// What the slot report and the storage rendezvous give when one of their calls fails.
#include "sim/sweep/device_sweep_expectations.h"

#include "driver/platform/legacy_bios_protocol.h"
#include "driver/platform/pci_io_protocol.h"
#include "sim/efi_names.h"
#include "sim/sweep/sweep_outcomes.h"

namespace sim {

namespace {

using Problems = std::vector<std::string>;
using nlohmann::json;

constexpr const char *Rendezvous = "notify ControllerReadyProtocol";

unsigned Succeeded(const SweepBoot &B, const char *Service, const char *Context) {
  return ReportCalls(B.Report, Service, Context, true);
}

// The board controller's reports, decoded from the mailbox's bytes.
const json &MailboxReports(const json &Report) {
  static const json None = json::array();
  const json &Reports = ReportAt(Report, "areas.devices.mailbox.reports");
  return Reports.is_array() ? Reports : None;
}

Problems EndsWithSummary(const SweepBoot &B) {
  const json &Reports = MailboxReports(B.Report);
  if (Reports.empty() || Reports.back().value("kind", -1) != 0) {
    return {"the run did not end with its summary"};
  }
  return {};
}

// The rendezvous completed, connected and signalled as in the boot without the fault.
Problems RendezvousAsUnfaulted(const SweepBoot &B, const SweepCase &C) {
  Problems P;
  for (const char *Call : {"ConnectController", "SignalEvent"}) {
    unsigned Got = ReportCalls(B.Report, Call, Rendezvous, true);
    unsigned Want = ReportCalls(Unfaulted(C).Report, Call, Rendezvous, true);
    if (Got != Want) {
      P.push_back(std::string(Call) + " " + std::to_string(Got) + " time(s), " + std::to_string(Want) +
                  " without the fault");
    }
  }
  return P;
}

// The failed examination counted nothing: a completion in that notification came from a later
// handle, which the notification asked for after the failure.
Problems FailedHandleCountedNothing(const SweepBoot &B, const SweepCase &C) {
  Simulator &S = B.S;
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
Problems FlagsKeptByTheFailedRun(const SweepBoot &B, const SweepCase &C, bool Rule2Bus0 = false) {
  auto Records = [](const json &R) { return ReportAt(R, "areas.devices.device_records"); };
  const json Got = Records(B.Report), Want = Records(Unfaulted(C).Report);
  for (size_t I = 0; I < Got.size() && I < Want.size(); ++I) {
    uint64_t Flag = ReportHex(ReportAt(Got[I], "flag_after"));
    if (Flag != ReportHex(ReportAt(Want[I], "flag_after")) && Flag != ReportHex(ReportAt(Got[I], "flag_before")) &&
        !(Rule2Bus0 && Flag == 0)) {
      return {"record " + std::to_string(I) + " flag " + std::to_string(Flag) + " is neither as without the fault nor kept"};
    }
  }
  return {};
}

}  // namespace

std::vector<SweepExpectation> WithDeviceExpectations(std::vector<SweepExpectation> Rows) {
  const std::vector<SweepExpectation> Devices = {
      {"LocateProtocol", "notify PciEnumerationComplete", "no slot table: that run sends nothing to the board controller",
       [](const SweepBoot &B, const SweepCase &) {
         unsigned Summaries = 0;
         for (const auto &R : MailboxReports(B.Report)) Summaries += R.value("kind", -1) == 0;
         unsigned Located = 0;
         const std::string Slots = GuidName(PlatformSlotProtocolGuid);
         for (const auto &C : ReportAt(B.Report, "calls")) {
           const json &Fields = ReportAt(C, "fields");
           Located += C.value("name", "") == "LocateProtocol" && C.value("status", "") == "EFI_SUCCESS" &&
                      ContextOfCall(B.Report, C) == "notify PciEnumerationComplete" && !Fields.empty() &&
                      Fields[0] == Slots;
         }
         return Summaries == Located ? Problems{} : Problems{"summaries sent without a slot table"};
       },
       {PlatformSlotProtocolGuid}},
      {"Stall", "notify PciEnumerationComplete", "a failed stall changes nothing: the run still ends with its summary",
       [](const SweepBoot &B, const SweepCase &) { return EndsWithSummary(B); }},
      {"GetVariable", "notify ControllerReadyProtocol", "\"Setup\" unreadable: the rendezvous completes at that run",
       [](const SweepBoot &B, const SweepCase &) {
         return ReportRendezvousCompletions(B.Report) != 0 ? Problems{} : Problems{"the rendezvous stayed open"};
       }},
      {"CreateEventEx", "notify ControllerReadyProtocol", "the group is not signalled; the rendezvous stays complete",
       [](const SweepBoot &B, const SweepCase &) {
         Problems P;
         if (ReportRendezvousCompletions(B.Report) == 0) P.push_back("the rendezvous was undone");
         if (Succeeded(B, "SignalEvent", "notify ControllerReadyProtocol") != 0) P.push_back("the group was signalled");
         return P;
       }},
      {"ConnectController", "notify ControllerReadyProtocol", "the group is still signalled, once",
       [](const SweepBoot &B, const SweepCase &) {
         unsigned N = Succeeded(B, "SignalEvent", "notify ControllerReadyProtocol");
         return N == 1 ? Problems{} : Problems{"the group was signalled " + std::to_string(N) + " times"};
       }},
      {"PlatformHandleQuery", "notify ControllerReadyProtocol", "nothing is connected; the group is still signalled",
       [](const SweepBoot &B, const SweepCase &) {
         Problems P;
         if (ReportCalls(B.Report, "ConnectController") != 0) P.push_back("a controller was connected");
         if (Succeeded(B, "SignalEvent", "notify ControllerReadyProtocol") != 1) P.push_back("the group was not signalled");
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
       [](const SweepBoot &B, const SweepCase &C) {
         if (C.Status != EFI_UNSUPPORTED) return FailedHandleCountedNothing(B, C);
         RunWindow W = FailedRun(B.S, C);
         return CallsIn(B.S, W, "CreateEventEx") == 1 ? Problems{} : Problems{"the rendezvous did not complete"};
       },
       {EfiPciIoProtocolGuid}},
      {"GetLocation", "notify ControllerReadyProtocol", "no location: that notification counts nothing, the rendezvous stays open",
       FailedHandleCountedNothing},
      {"LocateProtocol", "notify ControllerReadyProtocol", "no legacy BIOS: nothing is connected, the group is still signalled",
       [](const SweepBoot &B, const SweepCase &) {
         Problems P;
         if (ReportCalls(B.Report, "ConnectController") != 0) P.push_back("a controller was connected");
         if (Succeeded(B, "SignalEvent", "notify ControllerReadyProtocol") != 1) P.push_back("the group was not signalled once");
         return P;
       },
       {EfiLegacyBiosProtocolGuid}},
      {"CloseEvent", "notify ControllerReadyProtocol", "not examined: the group is signalled once, the rendezvous completes once",
       [](const SweepBoot &B, const SweepCase &) {
         Problems P;
         unsigned Completions = ReportRendezvousCompletions(B.Report);
         if (Completions != 1) P.push_back("the rendezvous completed " + std::to_string(Completions) + " times");
         if (Succeeded(B, "SignalEvent", "notify ControllerReadyProtocol") != 1) P.push_back("the group was not signalled once");
         return P;
       }},
      {"SignalEvent", "notify ControllerReadyProtocol", "not examined: the group event is still closed",
       [](const SweepBoot &B, const SweepCase &C) {
         RunWindow W = FailedRun(B.S, C);
         return CallsIn(B.S, W, "CloseEvent") >= 1 ? Problems{} : Problems{"the group event was not closed"};
       }},
      {"GetVariable", "notify DeviceRecordProtocol", "\"Setup\" unreadable: that record's flag is kept",
       [](const SweepBoot &B, const SweepCase &C) { return FlagsKeptByTheFailedRun(B, C); }},
      {"LocateHandle", "notify DeviceRecordProtocol", "no handle: no flag is changed by that notification",
       [](const SweepBoot &B, const SweepCase &C) { return FlagsKeptByTheFailedRun(B, C); }},
      {"HandleProtocol", "notify DeviceRecordProtocol", "no record: no flag is changed by that notification",
       [](const SweepBoot &B, const SweepCase &C) { return FlagsKeptByTheFailedRun(B, C); },
       {DeviceRecordProtocolGuid}},
      {"Pci.Read", "notify DeviceRecordProtocol", "class unreadable: that record's flag is kept",
       [](const SweepBoot &B, const SweepCase &C) { return FlagsKeptByTheFailedRun(B, C); }},
      {"GetLocation", "notify DeviceRecordProtocol", "no location: the first rule does not apply, the second compares bus 0",
       [](const SweepBoot &B, const SweepCase &C) { return FlagsKeptByTheFailedRun(B, C, true); }},
  };
  Rows.insert(Rows.end(), Devices.begin(), Devices.end());
  return Rows;
}

}  // namespace sim
