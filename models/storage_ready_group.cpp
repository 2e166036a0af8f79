/*
 * Joins the event group once per planned member and notes the boot step of each run. Each event
 * carries the address of its own Members entry, so the object must stay in place while the events
 * exist.
 */
#include "models/storage_ready_group.h"

#include "models/board_env.h"

namespace models {

VOID StorageReadyGroup::Install(const StorageReadyGroupPlan &Plan) {
  Board = Plan;
  for (UINTN I = 0; I < Plan.Count; ++I) {
    Members[I].Tpl = Plan.Tpls[I];
    (void)env::CreateGroupEvent(Plan.Tpls[I], MemberRan, &Members[I], StorageReadyGroupGuid, &Members[I].Event);
  }
}

VOID EFIAPI StorageReadyGroup::MemberRan(EFI_EVENT Event, VOID *Context) {
  auto *M = static_cast<GroupMemberState *>(Context);
  // Runs counts on past the array, so a reader of RanDuring must stop at MemberRunCapacity.
  if (M->Runs < MemberRunCapacity) M->RanDuring[M->Runs] = env::CurrentStep();
  ++M->Runs;
}

}  // namespace models
