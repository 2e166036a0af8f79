// The hook interface the driver publishes: another driver calls RunHooks to run the driver's
// interface hooks. Consumers see Handle first.
#pragma once

#include "driver/platform/uefi_base.h"

constexpr EFI_GUID HookInterfaceGuid = {0x0A602C5B, 0x05A0, 0x40C4, {0x91, 0x81, 0xED, 0xCD, 0x89, 0x1D, 0x00, 0x14}};

struct HookInterfaceRecord {
  EFI_HANDLE Handle;
  VOID(EFIAPI *RunHooks)(UINT64 Argument);
};
static_assert(offsetof(HookInterfaceRecord, Handle) == 0);
static_assert(offsetof(HookInterfaceRecord, RunHooks) == 8);
