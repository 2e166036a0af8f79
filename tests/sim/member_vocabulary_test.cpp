// The one vocabulary of members against the simulator that serves them: every call it traces names
// a row, and each row that says a fault may be injected is served through the fault plan.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "report/members.h"
#include "sim/simulator.h"

namespace sim {
namespace {

std::set<std::string> CalledMembers(const BoardDescription &Board, std::set<std::string> *Injected = nullptr) {
  Simulator S(Board);
  S.Boot();
  std::set<std::string> Called;
  for (const TraceRecord &R : S.Log().All()) {
    if (R.What != TraceRecord::Kind::Call) continue;
    Called.insert(R.Name);
    if (Injected != nullptr && R.Injected) Injected->insert(R.Name);
  }
  return Called;
}

TEST(MemberVocabulary, EveryCallTheSimulatorTracesNamesARow) {
  std::set<std::string> Called = CalledMembers(ReferenceBoard());
  EXPECT_GT(Called.size(), 20u);
  for (const std::string &Name : Called) {
    EXPECT_LT(report::MemberNamed(Name.c_str()), report::MemberId::Count) << Name << " has no row";
  }
}

TEST(MemberVocabulary, AFaultOnAnInjectableMemberFiresOnItsCalls) {
  std::set<std::string> Called = CalledMembers(ReferenceBoard());
  unsigned Checked = 0;
  for (UINTN I = 0; I < report::MemberCount; ++I) {
    const report::Member &M = report::MemberOf(static_cast<report::MemberId>(I));
    if (M.Faults != report::Fault::Injectable || Called.count(M.Name) == 0) continue;
    BoardDescription Board = ReferenceBoard();
    Board.Faults.push_back({M.Name, 1, EFI_DEVICE_ERROR});
    std::set<std::string> Injected;
    (void)CalledMembers(Board, &Injected);
    EXPECT_EQ(Injected, std::set<std::string>{M.Name}) << M.Name;
    ++Checked;
  }
  EXPECT_GT(Checked, 10u) << "the reference boot calls most injectable members";
}

}  // namespace
}  // namespace sim
