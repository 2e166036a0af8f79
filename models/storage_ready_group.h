// Members of the storage-ready event group that the platform's other drivers hold: each records
// the boot-script step of each of its runs.
#pragma once

#include "driver/platform/storage_ready_group.h"
#include "driver/platform/uefi_services.h"
#include "models/field_table.h"
#include "models/records.h"

namespace models {

constexpr UINTN GroupMemberCapacity = 8;
constexpr UINTN MemberRunCapacity = 8;

// Board-file section "devices.storage_group_members".
struct StorageReadyGroupPlan {
  UINTN Count;
  EFI_TPL Tpls[GroupMemberCapacity];
};

inline constexpr Field GroupMemberFields[] = {
    TplField("tpl", 0, TPL_CALLBACK, TPL_CALLBACK, "the level its notification runs at"),
};
inline constexpr FieldTable GroupMemberTable = TableOf(sizeof(EFI_TPL), GroupMemberFields);

inline constexpr Field StorageReadyGroupFields[] = {
    ListField("storage_group_members", offsetof(StorageReadyGroupPlan, Tpls), offsetof(StorageReadyGroupPlan, Count),
              GroupMemberTable, GroupMemberCapacity, "members", "the storage-ready group's members of other drivers"),
};
inline constexpr FieldTable StorageReadyGroupTable = TableOf(sizeof(StorageReadyGroupPlan), StorageReadyGroupFields);
static_assert(WellFormed(StorageReadyGroupTable));

struct GroupMemberState {
  EFI_EVENT Event;
  EFI_TPL Tpl;
  UINTN Runs;
  const char *RanDuring[MemberRunCapacity];
};

class StorageReadyGroup {
 public:
  VOID Install(const StorageReadyGroupPlan &Plan);
  UINTN Count() const { return Board.Count; }
  const GroupMemberState &Member(UINTN I) const { return Members[I]; }

 private:
  static VOID EFIAPI MemberRan(EFI_EVENT Event, VOID *Context);

  StorageReadyGroupPlan Board{};
  GroupMemberState Members[GroupMemberCapacity]{};
};

}  // namespace models
