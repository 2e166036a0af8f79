// What each hook's failure handling gives when one of its calls fails: the table the fault sweep
// checks every boot against. A row names the failed service and the driver code that called it.
#include <algorithm>

#include "driver/acpi/shared_nvs_buffer.h"
#include "driver/core/hooks.h"
#include "sim/efi_names.h"
#include "sim/sweep/fault_sweep.h"
#include "sim/symbols.h"

namespace sim {

namespace {

using Problems = std::vector<std::string>;

bool Wrote(Simulator &S, const std::string &Name) {
  for (const auto &C : S.Log().Calls("SetVariable")) {
    if (C.Text == Name && C.Status == EFI_SUCCESS) {
      return true;
    }
  }
  return false;
}

unsigned Runs(Simulator &S, const std::string &Function) {
  unsigned N = 0;
  for (const auto &E : S.Fw().Events()) {
    if (E->Owner == ImageOwner::Driver && FunctionName(reinterpret_cast<const void *>(E->Notify)) == Function) {
      N += E->Runs;
    }
  }
  return N;
}

Problems EntrySucceeded(Simulator &S) {
  return S.EntryStatus() == EFI_SUCCESS ? Problems{} : Problems{"entry returned " + StatusName(S.EntryStatus())};
}

Problems Join(Problems A, const Problems &B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

}  // namespace

const std::vector<SweepExpectation> &SweepExpectations() {
  static const std::vector<SweepExpectation> Table = {
      {"AllocatePages", "DriverEntry", "no NVS buffer: nothing cleared, no \"GNVS_PTR\", entry succeeds",
       [](Simulator &S, const SweepCase &) {
         Problems P = EntrySucceeded(S);
         if (!S.Log().Calls("SetMem").empty()) P.push_back("SetMem was called");
         if (Wrote(S, "GNVS_PTR")) P.push_back("\"GNVS_PTR\" was written");
         return P;
       }},
      {"SetVariable", "DriverEntry", "the buffer stays allocated and cleared, entry succeeds",
       [](Simulator &S, const SweepCase &) {
         Problems P = EntrySucceeded(S);
         if (S.Fw().PageAllocations().empty() || SharedNvsAddress != S.Fw().PageAllocations()[0].Base) {
           P.push_back("the NVS buffer is gone");
         }
         return P;
       }},
      {"AllocatePool", "DriverEntry", "a registry without pool: start-up goes on, entry succeeds",
       [](Simulator &S, const SweepCase &) { return EntrySucceeded(S); }},
      {"InstallConfigurationTable", "DriverEntry", "the registration stands; entry succeeds",
       [](Simulator &S, const SweepCase &) { return EntrySucceeded(S); }},
      {"LocateProtocol", "DriverEntry", "no configuration database: start-up completes",
       [](Simulator &S, const SweepCase &) { return EntrySucceeded(S); }},
      {"CreateEventEx", "DriverEntry", "only that group is disarmed; the rest is set up",
       [](Simulator &S, const SweepCase &C) {
         Problems P = EntrySucceeded(S);
         if (S.Log().Calls("RegisterProtocolNotify").size() < 3) P.push_back("a milestone watch is missing");
         const char *Lost = C.Call == 1 ? "RunLegacyBootHooks" : "RunReadyToBootHooks";
         if (Runs(S, Lost) != 0) P.push_back(std::string(Lost) + " ran");
         return P;
       }},
      {"CreateEvent", "DriverEntry", "only that notification is disarmed; entry succeeds",
       [](Simulator &S, const SweepCase &) { return EntrySucceeded(S); }},
      {"RegisterProtocolNotify", "DriverEntry", "only that notification is disarmed; entry succeeds",
       [](Simulator &S, const SweepCase &) { return EntrySucceeded(S); }},
      {"InstallMultipleProtocolInterfaces", "DriverEntry",
       "entry returns the publication's status; every event is closed; nothing runs afterwards",
       [](Simulator &S, const SweepCase &C) {
         Problems P;
         if (S.EntryStatus() != C.Status) P.push_back("entry returned " + StatusName(S.EntryStatus()));
         for (const auto &E : S.Fw().Events()) {
           if (E->Owner == ImageOwner::Driver && (!E->Closed || E->Runs != 0)) {
             P.push_back("event " + std::to_string(E->Id) + " left open or run");
           }
         }
         return P;
       }},
      {"GetVariable", "RunLegacyBootHooks", "\"Setup\" unreadable: \"LastSsdState\" is not written",
       [](Simulator &S, const SweepCase &) {
         return Wrote(S, "LastSsdState") ? Problems{"\"LastSsdState\" was written"} : Problems{};
       }},
      {"SetVariable", "RunLegacyBootHooks", "the mirror's failure is not retried",
       [](Simulator &S, const SweepCase &) {
         unsigned Mirrors = 0;
         for (const auto &C : S.Log().Calls("SetVariable")) {
           Mirrors += C.Text == "LastSsdState";
         }
         return Mirrors <= 1 ? Problems{} : Problems{"\"LastSsdState\" written " + std::to_string(Mirrors) + " times"};
       }},
  };
  return Table;
}

}  // namespace sim
