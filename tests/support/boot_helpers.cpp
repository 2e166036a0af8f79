/*
 * Builds boards by giving the reference board another script, and looks up pages and variables in
 * a simulator's firmware. The look-ups return copies, so a result stays usable after the simulator
 * is gone.
 */
#include "tests/support/boot_helpers.h"

#include "sim/efi_names.h"

namespace sim {

BoardDescription EntryOnlyBoard() { return BoardWithScript({"entry"}); }

BoardDescription BoardWithScript(std::initializer_list<const char *> Steps) {
  BoardDescription B = ReferenceBoard();
  B.Script.clear();
  for (const char *Step : Steps) {
    B.Script.push_back({Step});
  }
  return B;
}

std::vector<PageAllocation> NvsPages(Simulator &S) {
  std::vector<PageAllocation> Out;
  for (const auto &P : S.Fw().PageAllocations()) {
    if (P.Type == EfiACPIMemoryNVS) {
      Out.push_back(P);
    }
  }
  return Out;
}

std::optional<StoredVariable> FindVariable(Simulator &S, const std::u16string &Name, const EFI_GUID &Guid) {
  // The map's key pairs the name with the GUID as text, so both must match.
  auto It = S.Fw().Variables().find({Name, GuidText(Guid)});
  if (It == S.Fw().Variables().end()) {
    return std::nullopt;
  }
  return It->second;
}

}  // namespace sim
