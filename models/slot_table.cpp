/*
 * Builds the slot table and its interface record in board memory and publishes them as the plan
 * asks. Install allocates the record first, because ReplaceTable stores the new table's address in
 * it.
 */
#include "models/slot_table.h"

#include "models/board_env.h"
#include "models/member_call.h"

namespace models {

EFI_STATUS SlotTable::ReplaceTable(const SlotRecord *Records, UINTN Count, bool Terminated) {
  // An empty table still gets one record: Count 0 gives 1, and 3 terminated records give 4. Only
  // Count records are copied below, so the terminator's content comes from the allocation.
  UINTN Total = Count + (Terminated || Count == 0 ? 1 : 0);
  auto *Table = static_cast<SlotRecord *>(env::AllocateBoardMemory(Total * sizeof(SlotRecord)));
  if (Table == nullptr) return EFI_OUT_OF_RESOURCES;
  CopyBytes(Table, Records, Count * sizeof(SlotRecord));
  Current = Table;
  CurrentCount = Total;
  if (Protocol != nullptr) Protocol->SlotTable = Table;
  return EFI_SUCCESS;
}

EFI_STATUS SlotTable::Install(const SlotTablePlan &Plan) {
  Protocol = static_cast<PlatformSlotProtocol *>(env::AllocateBoardMemory(sizeof(PlatformSlotProtocol)));
  if (Protocol == nullptr || EFI_ERROR(ReplaceTable(Plan.Records, Plan.Count, Plan.Terminated))) {
    return InstallResult = EFI_OUT_OF_RESOURCES;
  }
  // This must follow ReplaceTable, which sets the pointer. Table() still returns the records.
  if (Plan.NullTable) Protocol->SlotTable = nullptr;
  if (Plan.Present) {
    EFI_HANDLE Handle = nullptr;
    InstallResult = env::InstallOnNewHandle(PlatformSlotProtocolGuid, Plan.NullInterface ? nullptr : Protocol, &Handle);
  }
  return EFI_SUCCESS;
}

}  // namespace models
