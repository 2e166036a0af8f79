// The network controller flag policy: clears the DeviceFlag of the device records published for
// the onboard LAN controller (0:19.0) and for a network controller behind root port 0:1C.1, as the
// Setup bytes OnboardLanMode and SecondLanMode ask. It never sets a flag.
#pragma once

#include "driver/platform/device_record_protocol.h"

extern VOID *NicPolicyRegistration;

// Entry hook: arms ApplyNicPolicy for installations of DeviceRecordProtocolGuid.
EFI_STATUS ArmNicPolicy(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

// The notification: applies both rules to every record queued since the last run.
VOID EFIAPI ApplyNicPolicy(EFI_EVENT Event, VOID *Context);
