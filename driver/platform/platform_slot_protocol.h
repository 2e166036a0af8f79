// The platform's slot table interface: a record whose pointer at byte 208 leads to the table of
// the board's slots; only that pointer is used.
#pragma once

#include "driver/platform/uefi_services.h"

constexpr EFI_GUID PlatformSlotProtocolGuid = {0xC550EB7F, 0x53E1, 0x4D9B, {0x8D, 0x8B, 0xF8, 0xFA, 0x93, 0xD8, 0xD4, 0x3F}};

// One slot: the bridge that leads to it and its number. A record whose EntryTag is 0 ends the table.
struct SlotRecord {
  UINT64 EntryTag;
  UINT8 BridgeBus;
  UINT8 BridgeDevice;
  UINT8 BridgeFunction;
  UINT8 Reserved11[3];
  UINT8 SlotNumber;
  UINT8 Reserved15;
};
static_assert(sizeof(SlotRecord) == 16);
static_assert(offsetof(SlotRecord, BridgeBus) == 8);
static_assert(offsetof(SlotRecord, BridgeDevice) == 9);
static_assert(offsetof(SlotRecord, BridgeFunction) == 10);
static_assert(offsetof(SlotRecord, SlotNumber) == 14);

struct PlatformSlotProtocol {
  UINT8 Reserved[208];
  SlotRecord *SlotTable;
};
static_assert(offsetof(PlatformSlotProtocol, SlotTable) == 208);
