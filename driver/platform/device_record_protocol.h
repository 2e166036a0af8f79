// The device record interface: installed by the board's device provider, one record per PCI device
// it publishes, each carrying the device's PCI I/O interface and a flag byte.
#pragma once

#include "driver/platform/pci_io_protocol.h"

constexpr EFI_GUID DeviceRecordProtocolGuid = {0xF2A128FF, 0x257B, 0x456E, {0x9D, 0xE8, 0x63, 0xE7, 0xC7, 0xDC, 0xDF, 0xAC}};

// The provider's per-device record; only PciIo and DeviceFlag are used.
struct DeviceRecord {
  EFI_PCI_IO_PROTOCOL *PciIo;
  UINT8 Reserved8[8];
  UINT8 DeviceFlag;
};
static_assert(offsetof(DeviceRecord, PciIo) == 0);
static_assert(offsetof(DeviceRecord, DeviceFlag) == 16);
