// What the slot report and the storage rendezvous give when one of their calls fails.
#include "sim/sweep/device_sweep_expectations.h"

#include "driver/devices/slot_inventory.h"
#include "driver/devices/storage_rendezvous.h"
#include "sim/components/board_controller.h"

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
  };
  Rows.insert(Rows.end(), Devices.begin(), Devices.end());
  return Rows;
}

}  // namespace sim
