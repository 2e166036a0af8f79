// What each hook's failure handling gives when one of its calls fails: the table the fault sweep
// checks every boot against. A row names the failed service and the driver code that called it.
#include <algorithm>

#include "driver/platform/acpi_support_protocol.h"
#include "driver/platform/platform_services_protocol.h"
#include "driver/platform/token_access_protocol.h"
#include "driver/platform/setup_variable.h"
#include "sim/components/acpi_support_component.h"
#include "sim/components/onboard_lan.h"
#include "sim/components/platform_services_component.h"
#include "sim/components/token_store_component.h"
#include "sim/efi_names.h"
#include "sim/sweep/device_sweep_expectations.h"
#include "sim/sweep/fault_sweep.h"
#include "sim/sweep/legacy_sweep_expectations.h"
#include "sim/sweep/sweep_outcomes.h"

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

// Runs of the driver's notifications that Trigger starts.
unsigned Runs(Simulator &S, const std::string &Trigger) {
  unsigned N = 0;
  for (const auto &E : S.Fw().Events()) {
    if (E->Owner == ImageOwner::Driver && S.Fw().TriggerOf(*E) == Trigger) {
      N += E->Runs;
    }
  }
  return N;
}

Problems EntrySucceeded(Simulator &S) {
  return S.EntryStatus() == EFI_SUCCESS ? Problems{} : Problems{"entry returned " + StatusName(S.EntryStatus())};
}

// The failed call's run stored nothing into the DSDT (a later run may patch it).
Problems RunLeftTheDsdtAlone(Simulator &S, const SweepCase &C) {
  auto *Acpi = S.Component<AcpiSupportComponent>();
  const uint64_t Base = Acpi->DsdtAddress(), Size = Acpi->OriginalDsdt().size();
  RunWindow W = FailedRun(S, C);
  const auto &All = S.Log().All();
  for (size_t I = W.Begin; I < W.End; ++I) {
    if (All[I].What == TraceRecord::Kind::MemWrite && All[I].Address >= Base && All[I].Address < Base + Size) {
      return {"the DSDT was stored to at " + HexValue(All[I].Address)};
    }
  }
  return {};
}

// Configuration writes go through the address/data pair 0xCF8/0xCFC (a write to 0xCFC-0xCFF).
bool WroteConfiguration(Simulator &S, const RunWindow &W) {
  const auto &All = S.Log().All();
  for (size_t I = W.Begin; I < W.End; ++I) {
    if (All[I].What == TraceRecord::Kind::IoWrite && All[I].Address >= 0xCFC && All[I].Address <= 0xCFF) return true;
  }
  return false;
}

bool HoldsByte(const models::TokenAccessRecord &A, uint8_t Value) { return A.ValueSize == 1 && A.Value[0] == Value; }

// The ready-to-boot hook calls the service once per run whose gate token read 0, when Setup's
// option is set and the platform services exist. OneRunLost: one run's call may be missing, as the
// failed call belonged to it.
Problems ServiceCallsFollowTheGate(Simulator &S, bool OneRunLost = false) {
  const auto &Setup = S.Board().Setup;
  bool Option = Setup && Setup->size() == SetupDataSize && (*Setup)[ReadyToBootOptionOffset] != 0 &&
                S.Board().AcpiSetup.PlatformServices.Present;
  size_t Open = 0;
  for (const auto &A : S.Models().Tokens.Accesses()) {
    Open += !A.Write && A.Token == 0x2482 && A.Status == EFI_SUCCESS && HoldsByte(A, 0);
  }
  size_t Want = Option ? Open : 0;
  size_t Got = S.Models().Services.Calls().Count();
  if (Got == Want || (OneRunLost && Want > 0 && Got == Want - 1)) {
    return {};
  }
  return {"InvokeService called " + std::to_string(Got) + " time(s), " + std::to_string(Want) + " expected"};
}

// Token 0x661 is written only right after a successful read of it that gave 2.
Problems WritesFollowAReadOf2(Simulator &S) {
  const auto &Log = S.Models().Tokens.Accesses();
  for (size_t I = 0; I < Log.Count(); ++I) {
    if (Log[I].Write && (I == 0 || Log[I - 1].Write || Log[I - 1].Token != 0x661 ||
                         Log[I - 1].Status != EFI_SUCCESS || !HoldsByte(Log[I - 1], 2))) {
      return {"token " + HexValue(Log[I].Token) + " written without a read of 2 before it"};
    }
  }
  return {};
}

Problems Join(Problems A, const Problems &B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

}  // namespace

const std::vector<SweepExpectation> &SweepExpectations() {
  static const std::vector<SweepExpectation> Table = WithLegacyExpectations(WithDeviceExpectations({
      {"AllocatePages", "entry point", "no NVS buffer: nothing cleared, no \"GNVS_PTR\", entry succeeds",
       [](Simulator &S, const SweepCase &) {
         Problems P = EntrySucceeded(S);
         if (!S.Log().Calls("SetMem").empty()) P.push_back("SetMem was called");
         if (Wrote(S, "GNVS_PTR")) P.push_back("\"GNVS_PTR\" was written");
         return P;
       }},
      {"SetVariable", "entry point", "the buffer stays allocated and cleared, the DSDT is still patched with its address",
       [](Simulator &S, const SweepCase &C) {
         Problems P = EntrySucceeded(S);
         // The driver's buffer is the boot's only page allocation of its type.
         const auto &Pages = S.Fw().PageAllocations();
         if (std::none_of(Pages.begin(), Pages.end(),
                          [](const PageAllocation &A) { return A.Type == EfiACPIMemoryNVS; })) {
           P.push_back("the NVS buffer is gone");
         }
         if (S.Component<AcpiSupportComponent>()->CurrentDsdt(S) != Unfaulted(C).Dsdt) {
           P.push_back("the DSDT is not patched as without the fault");
         }
         return P;
       }},
      {"AllocatePool", "entry point", "a registry without pool: start-up goes on, entry succeeds",
       [](Simulator &S, const SweepCase &) { return EntrySucceeded(S); }},
      {"InstallConfigurationTable", "entry point", "the registration stands; entry succeeds",
       [](Simulator &S, const SweepCase &) { return EntrySucceeded(S); }},
      {"LocateProtocol", "entry point", "no configuration database: start-up completes",
       [](Simulator &S, const SweepCase &) { return EntrySucceeded(S); },
       {PcdProtocolGuid}},
      {"CreateEventEx", "entry point", "only that group is disarmed; the rest is set up",
       [](Simulator &S, const SweepCase &C) {
         Problems P = EntrySucceeded(S);
         if (S.Log().Calls("RegisterProtocolNotify").size() < 3) P.push_back("a milestone watch is missing");
         const char *Lost = C.Call == 1 ? "notify EventLegacyBoot" : "notify EventGroupReadyToBoot";
         if (Runs(S, Lost) != 0) P.push_back(std::string(Lost) + " ran");
         return P;
       }},
      {"CreateEvent", "entry point", "only that notification is disarmed; entry succeeds",
       [](Simulator &S, const SweepCase &) { return EntrySucceeded(S); }},
      {"RegisterProtocolNotify", "entry point", "only that notification is disarmed; entry succeeds",
       [](Simulator &S, const SweepCase &) { return EntrySucceeded(S); }},
      {"InstallMultipleProtocolInterfaces", "entry point",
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
      {"GetVariable", "notify EventLegacyBoot", "\"Setup\" unreadable: \"LastSsdState\" is not written",
       [](Simulator &S, const SweepCase &) {
         return Wrote(S, "LastSsdState") ? Problems{"\"LastSsdState\" was written"} : Problems{};
       }},
      {"SetVariable", "notify EventLegacyBoot", "the mirror's failure is not retried in that run",
       [](Simulator &S, const SweepCase &C) {
         unsigned Mirrors = CallsIn(S, FailedRun(S, C), "SetVariable");
         return Mirrors <= 1 ? Problems{} : Problems{"\"LastSsdState\" written " + std::to_string(Mirrors) + " times"};
       }},
      {"LocateProtocol", "notify MilestoneAProtocol", "no ACPI support protocol: the DSDT is unchanged",
       RunLeftTheDsdtAlone, {EfiAcpiSupportProtocolGuid}},
      {"GetAcpiTable", "notify MilestoneAProtocol", "no FADT reached: the DSDT is unchanged",
       RunLeftTheDsdtAlone},
      {"GetVariable", "notify MilestoneAProtocol", "\"Setup\" unreadable: that run makes no configuration write and no \"Setup\" write",
       [](Simulator &S, const SweepCase &C) {
         Problems P;
         RunWindow W = FailedRun(S, C);
         if (WroteConfiguration(S, W)) P.push_back("the command register was written");
         if (CallsIn(S, W, "SetVariable") != 0) P.push_back("\"Setup\" was written");
         return P;
       }},
      {"SetVariable", "notify MilestoneAProtocol", "the capture's failed write is not retried; the command byte is restored",
       [](Simulator &S, const SweepCase &C) {
         Problems P;
         const auto &W = S.Component<OnboardLan>()->CommandWrites();  // a pair per capture
         if (W.size() % 2 != 0 || W.empty() || W.back().Value != S.Board().AcpiSetup.OnboardLan.Command) {
           P.push_back("command not restored");
         }
         if (CallsIn(S, FailedRun(S, C), "SetVariable") != 1) P.push_back("the write was retried");
         return P;
       }},
      {"LocateProtocol", "notify EventGroupReadyToBoot", "no token store or no platform services: no service call",
       [](Simulator &S, const SweepCase &) { return ServiceCallsFollowTheGate(S, true); },
       {TokenAccessProtocolGuid, PlatformServicesProtocolGuid}},
      {"GetTokenValue", "notify EventGroupReadyToBoot", "an unreadable gate ends the hook; an unreadable option is not written",
       [](Simulator &S, const SweepCase &) { return Join(ServiceCallsFollowTheGate(S), WritesFollowAReadOf2(S)); }},
      {"SetTokenValue", "notify EventGroupReadyToBoot", "a failed token write is not examined: the service is still called",
       [](Simulator &S, const SweepCase &) { return ServiceCallsFollowTheGate(S); }},
      {"GetVariable", "notify EventGroupReadyToBoot", "\"Setup\" unreadable: no service call",
       [](Simulator &S, const SweepCase &) { return ServiceCallsFollowTheGate(S, true); }},
      {"InvokeService", "notify EventGroupReadyToBoot", "not examined: token accesses as without the fault",
       [](Simulator &S, const SweepCase &C) {
         size_t Got = S.Log().Calls("GetTokenValue").size() + S.Log().Calls("SetTokenValue").size();
         size_t Want = Unfaulted(C).Log.Calls("GetTokenValue").size() + Unfaulted(C).Log.Calls("SetTokenValue").size();
         return Got == Want ? Problems{} : Problems{std::to_string(Got) + " token accesses, " + std::to_string(Want) + " without the fault"};
       }},
  }));
  return Table;
}

}  // namespace sim
