// The slot inventory report: when PCI enumeration completes, each mass-storage controller found
// behind the board's slot bridges is reported to the board controller, and the VGA-compatible
// devices are counted into one closing summary report.
#pragma once

#include "driver/platform/platform_slot_protocol.h"

// The table is counted in 16 bits: a table without a terminator is walked no further than this.
constexpr UINT16 SlotTableMaxRecords = 0xFFFF;

// The group code reported for a slot: 1 for slots 0 to 2, 4 for 3 to 5, 7 for 6 and above.
constexpr UINT8 SlotGroupCode(UINT8 SlotNumber) { return SlotNumber <= 2 ? 1 : SlotNumber <= 5 ? 4 : 7; }

// Records in the table before its terminator; 0 until a run has counted a table that holds any.
extern UINT16 CachedSlotCount;

// Entry hook: arms ReportSlotInventory for installations of EFI_PCI_ENUMERATION_COMPLETE_GUID.
EFI_STATUS ArmSlotInventoryReport(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

// The notification: sends one report per mass-storage controller in a slot, then the summary.
// Sends nothing when the slot table interface cannot be located.
VOID EFIAPI ReportSlotInventory(EFI_EVENT Event, VOID *Context);
