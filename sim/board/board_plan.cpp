#include "sim/board/board_plan.h"

#include "models/plan_file.h"
#include "sim/board/field_json.h"

#include "sim/components/legacy_bios_component.h"

#include <cstring>
#include <iterator>
#include <stdexcept>

namespace sim {

namespace {

models::AcpiPlan AcpiPlanOf(const AcpiBoard &Board) {
  models::AcpiPlan P{};
  P.Support = Board.SupportProtocol;
  // Points into Board without a copy, so the table's bytes must stay in place while the plan is
  // used.
  P.Dsdt = Board.Dsdt.data();
  P.DsdtSize = Board.Dsdt.size();
  if (Board.Tables.size() > models::AcpiTableCapacity) {
    throw std::invalid_argument("acpi: at most " + std::to_string(models::AcpiTableCapacity) + " tables");
  }
  for (const std::string &Signature : Board.Tables) {
    if (Signature.size() != 4) throw std::invalid_argument("acpi: a signature has four characters");
    // Copies the four characters without a terminator, so a signature in the plan is not a C
    // string.
    std::memcpy(P.Signatures[P.TableCount++], Signature.data(), 4);
  }
  // The flag tells a field that was not given from one given as 0, since value_or(0) yields 0 for
  // both.
  P.HasFadtDsdt = Board.FadtDsdtField.has_value();
  P.FadtDsdt = Board.FadtDsdtField.value_or(0);
  P.HasFadtLength = Board.FadtLength.has_value();
  P.FadtLength = Board.FadtLength.value_or(0);
  return P;
}

VOID LegacyPlanOf(const LegacyBoard &Board, HeldBoardPlan &Held) {
  Held.FSegment = InitialFSegment(Board);
  Held.Plan.Legacy = {Board.ServicesPresent, Board.Removal == BbsRemoval::Compact, Held.FSegment.data()};
  for (const auto &[Name, Bytes] : Board.DevicePaths) {
    Held.PathNames.push_back(Name);
    Held.Paths.push_back({nullptr, Bytes.data(), Bytes.size()});
  }
  // A separate pass, because c_str() is stable only once PathNames has stopped growing: a short
  // string may keep its characters inside the object, which moves on reallocation.
  for (size_t I = 0; I < Held.Paths.size(); ++I) Held.Paths[I].Name = Held.PathNames[I].c_str();
  for (size_t I = 0; I < Board.Bbs.size(); ++I) {
    const BbsEntryDescription &D = Board.Bbs[I];
    // A path index of -1 means the entry has no device path.
    models::BbsEntryPlan E{MakeBbsEntry(D, D.RawHandle), -1};
    if (!D.DevicePath.empty()) {
      auto It = Board.DevicePaths.find(D.DevicePath);
      if (It == Board.DevicePaths.end()) {
        throw std::invalid_argument("legacy.bbs[" + std::to_string(I) + "]: no device path named \"" + D.DevicePath +
                                    "\"");
      }
      // Held.Paths was filled by walking this same map, so the distance from begin() is also the
      // index there: the second key gives 1.
      E.Path = std::distance(Board.DevicePaths.begin(), It);
    }
    Held.Bbs.push_back(E);
  }
  Held.Plan.Bios = {Board.LegacyBiosPresent, Held.Paths.size(), Held.Paths.data(), Held.Bbs.size(),
                          Held.Bbs.data()};
}

VOID DevicesPlanOf(const DevicesBoard &Board, HeldBoardPlan &Held) {
  models::BoardPlan &Plan = Held.Plan;
  const SlotTableDescription &T = Board.Slots;
  for (const auto &R : T.Records) {
    Held.Slots.push_back(SlotRecordOf(R));
  }
  Plan.Slots = T.Table;
  Plan.Slots.Count = Held.Slots.size();
  Plan.Slots.Records = Held.Slots.data();

  // The parts the board holds as plan records already.
  Plan.Readiness = Board.ControllersReady;
  Plan.Peer = Board.Peer;
  Plan.Link = Board.LegacyLink;
  Plan.Group = Board.StorageGroupMembers;
  Plan.Records = Board.DeviceRecords;
}

// N is deduced from the destination array. The test is >= to keep room for the terminator, which
// the copy includes: a char[8] takes names of up to 7 characters.
template <size_t N> void CopyName(char (&To)[N], const std::string &Name, const char *What) {
  if (Name.size() >= N) throw std::invalid_argument(std::string(What) + ": \"" + Name + "\" is too long");
  std::memcpy(To, Name.c_str(), Name.size() + 1);
}

VOID RunPlanOf(const BoardDescription &Board, HeldBoardPlan &Held) {
  models::BoardPlan &Plan = Held.Plan;
  // Kept apart from the size, so that an absent record differs from one that is present but empty.
  Plan.HasSetup = Board.Setup.has_value();
  if (Board.Setup) {
    Plan.SetupSize = Board.Setup->size();
    Plan.Setup = Board.Setup->data();
  }
  for (const ScriptStep &Step : Board.Script) {
    models::ScriptStepPlan P{};
    CopyName(P.Name, Step.Step, "script");
    P.Count = Step.Count;
    P.Tpl = Step.Tpl;
    P.Argument = Step.Argument;
    Held.Steps.push_back(P);
  }
  for (const FaultRule &Rule : Board.Faults) {
    models::FaultRulePlan P{};
    CopyName(P.Member, Rule.Service, "faults");
    P.Call = Rule.Call;
    P.Status = Rule.Status;
    Held.Faults.push_back(P);
  }
  // Taken after both loops, when Steps and Faults have their final storage.
  Plan.StepCount = Held.Steps.size();
  Plan.Steps = Held.Steps.data();
  Plan.FaultCount = Held.Faults.size();
  Plan.Faults = Held.Faults.data();
  Plan.Lan = {Board.AcpiSetup.OnboardLan.Present, static_cast<UINT8>(Board.AcpiSetup.OnboardLan.Command)};
}

}  // namespace

std::vector<uint8_t> PlanFileOf(const models::BoardPlan &Plan) {
  // The first call has no buffer and serves to get the size; the second writes into the vector of
  // that size. Parentheses matter here, as braces would make a one-element vector.
  std::vector<uint8_t> File(models::WritePlanFile(Plan, nullptr, 0));
  (void)models::WritePlanFile(Plan, File.data(), File.size());
  return File;
}

std::unique_ptr<HeldBoardPlan> MakeBoardPlan(const BoardDescription &Board) {
  auto Held = std::make_unique<HeldBoardPlan>();
  models::BoardPlan &Plan = Held->Plan;
  RunPlanOf(Board, *Held);
  LegacyPlanOf(Board.Legacy, *Held);
  DevicesPlanOf(Board.Devices, *Held);
  Plan.Acpi = AcpiPlanOf(Board.AcpiSetup.Acpi);
  Plan.Tokens = Board.AcpiSetup.Tokens;
  Plan.Services = Board.AcpiSetup.PlatformServices;
  return Held;
}

}  // namespace sim
