// The sweep's own checks: they catch what they are there to catch.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "driver/platform/setup_variable.h"
#include "sim/components/storage_readiness.h"
#include "sim/report.h"
#include "sim/sweep/fault_sweep.h"
#include "sim/sweep/sweep_outcomes.h"
#include "tests/support/boot_helpers.h"

namespace sim {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

// Writes through the runtime services table after the boot, as a misbehaving driver would, and
// then runs the check on the result.
TEST(FaultSweep, ReportsAVariableTheDriverDoesNotOwnAndASetupByteChanged) {
  BoardDescription B = EntryOnlyBoard();
  Simulator S(B);
  S.Boot();
  EFI_RUNTIME_SERVICES *Rt = S.Fw().SystemTable()->RuntimeServices;
  uint8_t One = 1;
  (void)Rt->SetVariable(u"Other", &SetupVariableGuid, 6, 1, &One);
  // Starts from the board's own Setup bytes. XOR with 0xFF changes a byte whatever its value, so
  // each edit is sure to be a difference.
  std::vector<uint8_t> Setup = *B.Setup;
  Setup[181] ^= 0xFF;  // a station-address byte: allowed
  Setup[182] ^= 0xFF;
  (void)Rt->SetVariable(u"Setup", &SetupVariableGuid, 7, Setup.size(), Setup.data());
  Setup[400] ^= 0xFF;  // any other byte: refused
  (void)Rt->SetVariable(u"Setup", &SetupVariableGuid, 7, Setup.size(), Setup.data());
  // The first Setup write touches only bytes 181 and 182 and must raise nothing. The second still
  // carries those edits and adds byte 400. That leaves exactly two problems, the foreign variable
  // and byte 400. The null case means that no failed call is being judged.
  auto Problems = CheckSweepBoot(S, B, nullptr);
  ASSERT_EQ(Problems.size(), 2u);
  EXPECT_THAT(Problems[0], HasSubstr("\"Other\""));
  EXPECT_THAT(Problems[1], HasSubstr("byte 400 changed"));
}

// The sweep reads violations from the report: one the board's fault caused is forgiven, any other
// is a problem.
TEST(FaultSweep, ReportsOnlyTheViolationsNoFaultCaused) {
  BoardDescription B = EntryOnlyBoard();
  Simulator S(B);
  S.Boot();
  S.Fw().AddViolation("pool", "FreePool of a block the fault left unallocated", true);
  EXPECT_TRUE(CheckSweepBoot(S, B, nullptr).empty());
  S.Fw().AddViolation("tpl", "RestoreTPL to 31 above the current 4");
  EXPECT_THAT(CheckSweepBoot(S, B, nullptr), ElementsAre("invariant violation [tpl] RestoreTPL to 31 above the current 4"));
}

TEST(FaultSweep, AnExpectationThatDoesNotHoldIsReported) {
  // The failed publication's row expects the entry to return the injected status.
  BoardDescription B = EntryOnlyBoard();
  Simulator S(B);
  S.Boot();
  SweepCase Pretend{"InstallMultipleProtocolInterfaces", 1, EFI_OUT_OF_RESOURCES, "entry point"};
  EXPECT_THAT(CheckSweepBoot(S, B, &Pretend), Contains(HasSubstr("entry returned EFI_SUCCESS")));
}

// A case names the code that made its call as real firmware could: the entry point, or the group
// or watched interface of the notification's event. Milestones B and C make no call on this board,
// and the storage-ready group's notification makes none either.
TEST(FaultSweep, CasesNameTheirCodeByWhatTheFirmwareSawStartIt) {
  Simulator S(ReferenceBoard());
  S.Boot();
  std::set<std::string> Triggers;
  for (const auto &R : S.Log().All()) {
    if (R.What == TraceRecord::Kind::Call && S.Fw().Faults.CallsOf(R.Name) != 0) Triggers.insert(R.Trigger);
  }
  EXPECT_THAT(Triggers, UnorderedElementsAre("entry point", "notify PciEnumerationComplete",
                                             "notify ControllerReadyProtocol", "notify DeviceRecordProtocol",
                                             "notify MilestoneAProtocol", "notify EventGroupReadyToBoot",
                                             "notify EventLegacyBoot"));
}

// The outcomes read the report; what they read there agrees with the simulator's own record of the
// same boot: each call's code as the trace names it, the events' runs, the rendezvous's closes.
// The faults move calls between notifications and leave the rendezvous open or closed at another
// run.
TEST(FaultSweep, TheReportTellsTheOutcomesWhatTheTraceTells) {
  const struct {
    const char *Service;
    unsigned Call;
    EFI_STATUS Status;
  } Cases[] = {
      {nullptr, 0, 0},
      {"LocateHandle", 1, EFI_DEVICE_ERROR},
      {"HandleProtocol", 1, EFI_UNSUPPORTED},
      {"CreateEventEx", 2, EFI_DEVICE_ERROR},
      {"CloseEvent", 1, EFI_DEVICE_ERROR},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Service != nullptr ? C.Service : "no fault");
    BoardDescription B = ReferenceBoard();
    if (C.Service != nullptr) B.Faults.push_back({C.Service, C.Call, C.Status});
    Simulator S(B);
    S.Boot();
    const nlohmann::json Report = BuildReport(S, false);
    std::map<std::pair<std::string, std::string>, unsigned> Calls;
    for (const auto &R : S.Log().All()) {
      if (R.What == TraceRecord::Kind::Call) ++Calls[{R.Name, R.Trigger}];
    }
    for (const auto &[Key, Count] : Calls) {
      EXPECT_EQ(ReportCalls(Report, Key.first.c_str(), Key.second.c_str()), Count) << Key.first << " in " << Key.second;
    }
    std::map<std::string, unsigned> Runs;
    for (const auto &E : S.Fw().Events()) {
      if (E->Owner == ImageOwner::Driver) Runs[S.Fw().TriggerOf(*E)] += E->Runs;
    }
    for (const auto &[Trigger, Count] : Runs) {
      EXPECT_EQ(ReportRuns(Report, Trigger), Count) << Trigger;
    }
    EXPECT_EQ(ReportRendezvousCompletions(Report), RendezvousCompletions(S));
  }
}

TEST(FaultSweep, AReportPathThatIsNotThereIsNull) {
  const nlohmann::json Report = {{"areas", {{"tokens", {{"accesses", {1, 2}}}}}}, {"calls", 3}};
  EXPECT_EQ(ReportAt(Report, "areas.tokens.accesses").size(), 2u);
  for (const char *Path : {"areas.tokens.values", "areas.legacy.window_open_at_end", "calls.name", "", "areas..tokens"}) {
    EXPECT_TRUE(ReportAt(Report, Path).is_null()) << Path;
  }
}

TEST(FaultSweep, TheReferenceBoardPassesEveryFailedCall) {
  SweepSummary Summary = RunFaultSweep(ReferenceBoard());
  // Guards against an empty pass: a sweep that failed hardly any calls would also report no
  // failures.
  EXPECT_GT(Summary.CallsFailed, 10u);
  EXPECT_EQ(Summary.Violations, 0u);
  for (const auto &F : Summary.Failures) {
    ADD_FAILURE() << F.Case.Service << " call " << F.Case.Call << ": " << F.Problems.front();
  }
  // A service and context without an expected outcome counts as a failure, so it cannot go
  // unnoticed.
  for (const auto &U : Summary.Uncovered) {
    ADD_FAILURE() << "no expected outcome for " << U.Service << " in " << U.Context;
  }
}

}  // namespace
}  // namespace sim
