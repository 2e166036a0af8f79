// Placeholder boot-entry removal: walks the BBS table once, in index order, and hands every
// placeholder's index to RemoveBbsEntry. The count and table pointer are read once; the walk never
// revisits an index, whether the removal compacts the table or marks the entry.
#include "driver/legacy/placeholder_removal.h"

#include "driver/platform/service_context.h"
#include "driver/legacy/bbs_table.h"
#include "driver/legacy/legacy_services.h"
#include "driver/platform/legacy_bios_protocol.h"

// An entry that names no PCI function holds exactly this in Bus, Device and Function.
constexpr UINT32 PlaceholderLocationField = 0xFF;
// RemoveBbsEntry takes an 8-bit index: entries past 255 cannot be named, and passing their index
// truncated would remove a different entry, so they are left in place.
constexpr UINT16 LastRemovableIndex = 0xFF;

static bool IsPlaceholder(const BBS_TABLE &Entry) {
  return Entry.Bus == PlaceholderLocationField && Entry.Device == PlaceholderLocationField &&
         Entry.Function == PlaceholderLocationField;
}

VOID RemovePlaceholderBootEntries(EFI_EVENT Event, VOID *Context) {
  BbsTableView Bbs;
  if (!LocateBbsTable(&Bbs)) {
    return;
  }
  LegacyServicesProtocol *Services = Bbs.Services;
  BBS_TABLE *BbsTable = Bbs.Table;
  UINT16 BbsCount = Bbs.Count;
  for (UINT16 Index = 0; Index < BbsCount && Index <= LastRemovableIndex; ++Index) {
    if (IsPlaceholder(BbsTable[Index])) {
      (void)Services->RemoveBbsEntry(Services, static_cast<UINT8>(Index));
    }
  }
}
