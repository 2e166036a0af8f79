// The sweep's own checks: they catch what they are there to catch.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "driver/platform/setup_variable.h"
#include "sim/sweep/fault_sweep.h"
#include "tests/support/boot_helpers.h"

namespace sim {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

TEST(FaultSweep, ReportsAVariableTheDriverDoesNotOwnAndASetupByteChanged) {
  BoardDescription B = EntryOnlyBoard();
  Simulator S(B);
  S.Boot();
  EFI_RUNTIME_SERVICES *Rt = S.Fw().SystemTable()->RuntimeServices;
  uint8_t One = 1;
  (void)Rt->SetVariable(u"Other", &SetupVariableGuid, 6, 1, &One);
  std::vector<uint8_t> Setup = *B.Setup;
  Setup[181] ^= 0xFF;  // a station-address byte: allowed
  Setup[182] ^= 0xFF;
  (void)Rt->SetVariable(u"Setup", &SetupVariableGuid, 7, Setup.size(), Setup.data());
  Setup[400] ^= 0xFF;  // any other byte: refused
  (void)Rt->SetVariable(u"Setup", &SetupVariableGuid, 7, Setup.size(), Setup.data());
  auto Problems = CheckSweepBoot(S, B, nullptr);
  ASSERT_EQ(Problems.size(), 2u);
  EXPECT_THAT(Problems[0], HasSubstr("\"Other\""));
  EXPECT_THAT(Problems[1], HasSubstr("byte 400 changed"));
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

TEST(FaultSweep, TheReferenceBoardPassesEveryFailedCall) {
  SweepSummary Summary = RunFaultSweep(ReferenceBoard());
  EXPECT_GT(Summary.CallsFailed, 10u);
  EXPECT_EQ(Summary.Violations, 0u);
  for (const auto &F : Summary.Failures) {
    ADD_FAILURE() << F.Case.Service << " call " << F.Case.Call << ": " << F.Problems.front();
  }
  for (const auto &U : Summary.Uncovered) {
    ADD_FAILURE() << "no expected outcome for " << U.Service << " in " << U.Context;
  }
}

}  // namespace
}  // namespace sim
