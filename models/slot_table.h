// The platform's slot table: PlatformSlotProtocol, an interface record whose pointer at byte 208
// leads to 16-byte slot records, ended by a record of zeros unless the board leaves it out. The
// records are board memory: in the simulator a walk past them faults at once.
#pragma once

#include "driver/platform/platform_slot_protocol.h"
#include "models/field_table.h"
#include "models/records.h"

namespace models {

// Board-file section "devices.slot_table".
struct SlotTablePlan {
  bool Present;        // the interface is installed
  bool NullInterface;  // ... with a null interface pointer
  bool NullTable;      // its SlotTable pointer is null
  bool Terminated;     // a record of zeros follows the records
  UINTN Count;
  const SlotRecord *Records;
};

// The most slot records a board holds.
constexpr UINTN SlotRecordCapacity = 0x100000;

inline constexpr FieldTable SlotRecordTable = OpaqueTable(sizeof(SlotRecord), "a slot record");
inline constexpr Field SlotTableFields[] = {
    FlagField("present", offsetof(SlotTablePlan, Present), true, "PlatformSlotProtocol is installed"),
    FlagField("null_interface", offsetof(SlotTablePlan, NullInterface), false,
              "PlatformSlotProtocol is installed with a null interface pointer"),
    FlagField("null_table", offsetof(SlotTablePlan, NullTable), false, "its SlotTable pointer is null"),
    FlagField("terminated", offsetof(SlotTablePlan, Terminated), true, "a record of zeros follows the records"),
    RecordsField(offsetof(SlotTablePlan, Records), offsetof(SlotTablePlan, Count), SlotRecordTable, SlotRecordCapacity,
                 "the slot records"),
};
inline constexpr FieldTable SlotTableTable = TableOf(sizeof(SlotTablePlan), SlotTableFields, "the slot table");
static_assert(WellFormed(SlotTableTable));

class SlotTable {
 public:
  EFI_STATUS Install(const SlotTablePlan &Plan);
  // Points SlotTable at a new table, as a platform that rebuilt its table would (the old one stays).
  EFI_STATUS ReplaceTable(const SlotRecord *Records, UINTN Count, bool Terminated);

  EFI_STATUS InstallStatus() const { return InstallResult; }
  const SlotRecord *Table() const { return Current; }
  UINTN RecordCount() const { return CurrentCount; }  // the terminator included
  const PlatformSlotProtocol *Interface() const { return Protocol; }

 private:
  PlatformSlotProtocol *Protocol = nullptr;
  SlotRecord *Current = nullptr;
  UINTN CurrentCount = 0;
  EFI_STATUS InstallResult = EFI_NOT_FOUND;
};

}  // namespace models
