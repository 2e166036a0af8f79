// Reports the slots' mass-storage controllers and the number of VGA-compatible devices to the
// board controller. Locates PlatformSlotProtocol; reads each slot bridge's vendor ID and secondary
// bus, and the first 16 header bytes of device 0, function 0 on that bus, in enhanced configuration
// space; writes reports to the mailbox.
#include "driver/devices/slot_inventory.h"

#include "driver/platform/driver_events.h"
#include "driver/platform/located_interface.h"
#include "driver/devices/board_mailbox.h"
#include "driver/platform/pci_access.h"
#include "driver/platform/pci_enumeration_complete_protocol.h"
#include "driver/platform/uefi_services.h"

DRIVER_STATE UINT16 CachedSlotCount;

// PCI Local Bus 3.0, 6.1: header bytes; PCI-to-PCI Bridge 1.2, 3.2.5.3: secondary bus number.
constexpr UINT16 PciVendorIdOffset = 0x00;
constexpr UINT8 PciSubClassOffset = 0x0A;
constexpr UINT8 PciBaseClassOffset = 0x0B;
constexpr UINT16 PciBridgeSecondaryBusOffset = 0x19;
constexpr UINTN PciHeaderBytesRead = 16;
constexpr UINT16 PciVendorIdAbsent = 0xFFFF;

// A bridge field of 0xFF marks a slot without a bridge to examine.
constexpr UINT8 SlotNoBridge = 0xFF;

// PCI Code and ID Assignment 1.11, 1.1 to 1.4: the class codes that matter here.
constexpr UINT8 PciClassLegacy = 0x00;
constexpr UINT8 PciSubClassLegacyVga = 0x01;
constexpr UINT8 PciClassMassStorage = 0x01;
constexpr UINT8 PciSubClassNonVolatileMemory = 0x08;
constexpr UINT8 PciSubClassOtherMassStorage = 0x80;
constexpr UINT8 PciClassDisplay = 0x03;
constexpr UINT8 PciSubClassVga = 0x00;

// Report kinds in register 18.
constexpr UINT8 ReportKindVideoSummary = 0;
constexpr UINT8 ReportKindIndexedStorage = 4;
constexpr UINT8 ReportKindOtherStorage = 6;

EFI_STATUS ArmSlotInventoryReport(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_EVENT Event = nullptr;
  VOID *Registration = nullptr;
  RegisterProtocolWatch(&EfiPciEnumerationCompleteGuid, ReportSlotInventory, &Event, &Registration);
  return EFI_SUCCESS;
}

// Records before the first terminating one, at most SlotTableMaxRecords; a null table holds none.
static UINT16 CountSlots(const SlotRecord *Table) {
  UINT16 Count = 0;
  while (Table != nullptr && Count < SlotTableMaxRecords && Table[Count].EntryTag != 0) {
    ++Count;
  }
  return Count;
}

static VOID SubmitReport(UINT8 Kind, UINT8 First, UINT8 Second, UINT8 Third) {
  MailboxWrite(MailboxReportKindRegister, Kind);
  MailboxWrite(MailboxFirstParameterRegister, First);
  MailboxWrite(MailboxSecondParameterRegister, Second);
  MailboxWrite(MailboxThirdParameterRegister, Third);
  MailboxWrite(MailboxCommandRegister, MailboxCommandSubmit);
  (void)MailboxWaitIdle();
}

VOID EFIAPI ReportSlotInventory(EFI_EVENT Event, VOID *Context) {
  auto *Slots = LocateInterfaceAs<PlatformSlotProtocol>(&PlatformSlotProtocolGuid);
  if (Slots == nullptr) {
    return;
  }
  const SlotRecord *Table = Slots->SlotTable;
  if (CachedSlotCount == 0) {
    CachedSlotCount = CountSlots(Table);
  }

  UINT8 VideoCount = 0;
  UINT8 StorageIndex = 0;
  for (UINT16 Index = 0; Index < CachedSlotCount; ++Index) {
    // The count may come from an earlier, longer table: the walk never passes this table's end.
    if (Table == nullptr || Table[Index].EntryTag == 0) {
      break;
    }
    const SlotRecord &Slot = Table[Index];
    if (Slot.BridgeBus == SlotNoBridge || Slot.BridgeDevice == SlotNoBridge || Slot.BridgeFunction == SlotNoBridge) {
      continue;
    }
    if (EcamRead16(Slot.BridgeBus, Slot.BridgeDevice, Slot.BridgeFunction, PciVendorIdOffset) == PciVendorIdAbsent) {
      continue;
    }
    UINT8 SecondaryBus = EcamRead8(Slot.BridgeBus, Slot.BridgeDevice, Slot.BridgeFunction, PciBridgeSecondaryBusOffset);
    UINT8 Header[PciHeaderBytesRead];
    (void)EcamReadBuffer(EcamOffset(SecondaryBus, 0, 0, PciVendorIdOffset), PciHeaderBytesRead, Header);
    if ((Header[0] | Header[1] << 8) == PciVendorIdAbsent) {
      continue;
    }
    UINT8 BaseClass = Header[PciBaseClassOffset];
    UINT8 SubClass = Header[PciSubClassOffset];
    if ((BaseClass == PciClassDisplay && SubClass == PciSubClassVga) ||
        (BaseClass == PciClassLegacy && SubClass == PciSubClassLegacyVga)) {
      ++VideoCount;
    } else if (BaseClass == PciClassMassStorage &&
               (SubClass == PciSubClassNonVolatileMemory || SubClass == PciSubClassOtherMassStorage)) {
      SubmitReport(ReportKindIndexedStorage, StorageIndex, SlotGroupCode(Slot.SlotNumber), 0);
      ++StorageIndex;
    } else if (BaseClass == PciClassMassStorage) {
      SubmitReport(ReportKindOtherStorage, SlotGroupCode(Slot.SlotNumber), 0, 0);
    }
  }

  // The summary carries only the count: registers 20 and 21 are left as they are.
  MailboxWrite(MailboxReportKindRegister, ReportKindVideoSummary);
  MailboxWrite(MailboxFirstParameterRegister, VideoCount);
  MailboxWrite(MailboxCommandRegister, MailboxCommandSubmit);
  (void)MailboxWaitIdle();
}
