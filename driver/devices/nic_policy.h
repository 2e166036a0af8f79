// The network controller flag policy: clears the DeviceFlag of the device records published for
// the onboard LAN controller (0:19.0) and for a network controller behind root port 0:1C.1, as the
// Setup bytes OnboardLanMode and SecondLanMode ask. It never sets a flag.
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

extern VOID *NicPolicyRegistration;

// Entry hook: arms ApplyNicPolicy for installations of DeviceRecordProtocolGuid.
EFI_STATUS ArmNicPolicy(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

// The notification: applies both rules to every record queued since the last run.
VOID EFIAPI ApplyNicPolicy(EFI_EVENT Event, VOID *Context);
