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

using nlohmann::json;

Problems EntrySucceeded(const SweepBoot &B) {
  const std::string Status = ReportEntryStatus(B.Report);
  return Status == "EFI_SUCCESS" ? Problems{} : Problems{"entry returned " + Status};
}

// The failed call's run stored nothing into the DSDT (a later run may patch it).
Problems RunLeftTheDsdtAlone(const SweepBoot &B, const SweepCase &C) {
  Simulator &S = B.S;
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
    // A write to 0xCF8 alone only selects a register and does not count. The four addresses are
    // needed because a byte or word write may land on any part of the data port.
    if (All[I].What == TraceRecord::Kind::IoWrite && All[I].Address >= 0xCFC && All[I].Address <= 0xCFF) return true;
  }
  return false;
}

// A token access of the report that moved the one byte Value ("value" in lowercase hex).
bool HoldsByte(const json &A, const char *Value) { return A.value("size", 0) == 1 && A.value("value", "") == Value; }

const json &TokenAccesses(const json &Report) {
  static const json None = json::array();
  const json &Accesses = ReportAt(Report, "areas.tokens.accesses");
  return Accesses.is_array() ? Accesses : None;
}

// The ready-to-boot hook calls the service once per run whose gate token read 0, when Setup's
// option is set and the platform services exist. OneRunLost: one run's call may be missing, as the
// failed call belonged to it.
Problems ServiceCallsFollowTheGate(const SweepBoot &B, bool OneRunLost = false) {
  const auto &Setup = B.S.Board().Setup;
  bool Option = Setup && Setup->size() == SetupDataSize && (*Setup)[ReadyToBootOptionOffset] != 0 &&
                B.S.Board().AcpiSetup.PlatformServices.Present;
  size_t Open = 0;
  for (const auto &A : TokenAccesses(B.Report)) {
    Open += A.value("access", "") == "read" && A.value("token", "") == "0x2482" &&
            A.value("status", "") == "EFI_SUCCESS" && HoldsByte(A, "00");
  }
  size_t Want = Option ? Open : 0;
  const json &Calls = ReportAt(B.Report, "areas.platform_services.invoke_service_calls");
  size_t Got = Calls.is_array() ? Calls.size() : 0;
  if (Got == Want || (OneRunLost && Want > 0 && Got == Want - 1)) {
    return {};
  }
  return {"InvokeService called " + std::to_string(Got) + " time(s), " + std::to_string(Want) + " expected"};
}

// Token 0x661 is written only right after a successful read of it that gave 2.
Problems WritesFollowAReadOf2(const SweepBoot &B) {
  const json &Log = TokenAccesses(B.Report);
  for (size_t I = 0; I < Log.size(); ++I) {
    auto Write = [&](size_t At) { return Log[At].value("access", "") == "write"; };
    if (Write(I) && (I == 0 || Write(I - 1) || Log[I - 1].value("token", "") != "0x661" ||
                     Log[I - 1].value("status", "") != "EFI_SUCCESS" || !HoldsByte(Log[I - 1], "02"))) {
      return {"token " + Log[I].value("token", "") + " written without a read of 2 before it"};
    }
  }
  return {};
}

// Takes A by value so that the caller's list stays as it was, and keeps its problems ahead of
// those of B.
Problems Join(Problems A, const Problems &B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

}  // namespace

const std::vector<SweepExpectation> &SweepExpectations() {
  static const std::vector<SweepExpectation> Table = WithLegacyExpectations(WithDeviceExpectations({
      {"AllocatePages", "entry point", "no NVS buffer: nothing cleared, no \"GNVS_PTR\", entry succeeds",
       [](const SweepBoot &B, const SweepCase &) {
         Problems P = EntrySucceeded(B);
         if (ReportCalls(B.Report, "SetMem") != 0) P.push_back("SetMem was called");
         if (ReportWrote(B.Report, "GNVS_PTR")) P.push_back("\"GNVS_PTR\" was written");
         return P;
       }},
      {"SetVariable", "entry point", "the buffer stays allocated and cleared, the DSDT is still patched with its address",
       [](const SweepBoot &B, const SweepCase &C) {
         Problems P = EntrySucceeded(B);
         if (ReportAt(B.Report, "nvs_page.allocated") != true ||
             ReportAt(B.Report, "nvs_page.memory_map_type") != "EfiACPIMemoryNVS") {
           P.push_back("the NVS buffer is gone");
         }
         // The same changes to the same original bytes: the same DSDT.
         auto Changes = [](const json &R) { return ReportAt(R, "areas.acpi.dsdt.changes"); };
         if (Changes(B.Report) != Changes(Unfaulted(C).Report)) {
           P.push_back("the DSDT is not patched as without the fault");
         }
         return P;
       }},
      {"AllocatePool", "entry point", "a registry without pool: start-up goes on, entry succeeds",
       [](const SweepBoot &B, const SweepCase &) { return EntrySucceeded(B); }},
      {"InstallConfigurationTable", "entry point", "the registration stands; entry succeeds",
       [](const SweepBoot &B, const SweepCase &) { return EntrySucceeded(B); }},
      {"LocateProtocol", "entry point", "no configuration database: start-up completes",
       [](const SweepBoot &B, const SweepCase &) { return EntrySucceeded(B); },
       {PcdProtocolGuid}},
      {"CreateEventEx", "entry point", "only that group is disarmed; the rest is set up",
       [](const SweepBoot &B, const SweepCase &C) {
         Problems P = EntrySucceeded(B);
         if (ReportCalls(B.Report, "RegisterProtocolNotify") < 3) P.push_back("a milestone watch is missing");
         const char *Lost = C.Call == 1 ? "notify EventLegacyBoot" : "notify EventGroupReadyToBoot";
         if (ReportRuns(B.Report, Lost) != 0) P.push_back(std::string(Lost) + " ran");
         return P;
       }},
      {"CreateEvent", "entry point", "only that notification is disarmed; entry succeeds",
       [](const SweepBoot &B, const SweepCase &) { return EntrySucceeded(B); }},
      {"RegisterProtocolNotify", "entry point", "only that notification is disarmed; entry succeeds",
       [](const SweepBoot &B, const SweepCase &) { return EntrySucceeded(B); }},
      {"InstallMultipleProtocolInterfaces", "entry point",
       "entry returns the publication's status; every event is closed; nothing runs afterwards",
       [](const SweepBoot &B, const SweepCase &C) {
         Problems P;
         const std::string Status = ReportEntryStatus(B.Report);
         if (Status != StatusName(C.Status)) P.push_back("entry returned " + Status);
         for (const auto &E : ReportAt(B.Report, "events")) {
           if (!E.value("closed", false) || E.value("runs", 0) != 0) {
             P.push_back("event " + std::to_string(E.value("index", -1)) + " left open or run");
           }
         }
         return P;
       }},
      {"GetVariable", "notify EventLegacyBoot", "\"Setup\" unreadable: \"LastSsdState\" is not written",
       [](const SweepBoot &B, const SweepCase &) {
         return ReportWrote(B.Report, "LastSsdState") ? Problems{"\"LastSsdState\" was written"} : Problems{};
       }},
      {"SetVariable", "notify EventLegacyBoot", "the mirror's failure is not retried in that run",
       [](const SweepBoot &B, const SweepCase &C) {
         Simulator &S = B.S;
         unsigned Mirrors = CallsIn(S, FailedRun(S, C), "SetVariable");
         return Mirrors <= 1 ? Problems{} : Problems{"\"LastSsdState\" written " + std::to_string(Mirrors) + " times"};
       }},
      {"LocateProtocol", "notify MilestoneAProtocol", "no ACPI support protocol: the DSDT is unchanged",
       RunLeftTheDsdtAlone, {EfiAcpiSupportProtocolGuid}},
      {"GetAcpiTable", "notify MilestoneAProtocol", "no FADT reached: the DSDT is unchanged",
       RunLeftTheDsdtAlone},
      {"GetVariable", "notify MilestoneAProtocol", "\"Setup\" unreadable: that run makes no configuration write and no \"Setup\" write",
       [](const SweepBoot &B, const SweepCase &C) {
         Simulator &S = B.S;
         Problems P;
         RunWindow W = FailedRun(S, C);
         if (WroteConfiguration(S, W)) P.push_back("the command register was written");
         if (CallsIn(S, W, "SetVariable") != 0) P.push_back("\"Setup\" was written");
         return P;
       }},
      {"SetVariable", "notify MilestoneAProtocol", "the capture's failed write is not retried; the command byte is restored",
       [](const SweepBoot &B, const SweepCase &C) {
         Problems P;
         const json &W = ReportAt(B.Report, "areas.onboard_lan.command_writes");  // a pair per capture
         if (W.size() % 2 != 0 || W.empty() || ReportHex(W.back()) != B.S.Board().AcpiSetup.OnboardLan.Command) {
           P.push_back("command not restored");
         }
         if (CallsIn(B.S, FailedRun(B.S, C), "SetVariable") != 1) P.push_back("the write was retried");
         return P;
       }},
      {"LocateProtocol", "notify EventGroupReadyToBoot", "no token store or no platform services: no service call",
       [](const SweepBoot &B, const SweepCase &) { return ServiceCallsFollowTheGate(B, true); },
       {TokenAccessProtocolGuid, PlatformServicesProtocolGuid}},
      {"GetTokenValue", "notify EventGroupReadyToBoot", "an unreadable gate ends the hook; an unreadable option is not written",
       [](const SweepBoot &B, const SweepCase &) { return Join(ServiceCallsFollowTheGate(B), WritesFollowAReadOf2(B)); }},
      {"SetTokenValue", "notify EventGroupReadyToBoot", "a failed token write is not examined: the service is still called",
       [](const SweepBoot &B, const SweepCase &) { return ServiceCallsFollowTheGate(B); }},
      {"GetVariable", "notify EventGroupReadyToBoot", "\"Setup\" unreadable: no service call",
       [](const SweepBoot &B, const SweepCase &) { return ServiceCallsFollowTheGate(B, true); }},
      {"InvokeService", "notify EventGroupReadyToBoot", "not examined: token accesses as without the fault",
       [](const SweepBoot &B, const SweepCase &C) {
         auto Accesses = [](const json &R) { return ReportCalls(R, "GetTokenValue") + ReportCalls(R, "SetTokenValue"); };
         size_t Got = Accesses(B.Report), Want = Accesses(Unfaulted(C).Report);
         return Got == Want ? Problems{} : Problems{std::to_string(Got) + " token accesses, " + std::to_string(Want) + " without the fault"};
       }},
  }));
  return Table;
}

}  // namespace sim
