// Hook signatures, the build-time hook lists and the dispatcher that runs them.
// Every feature is a hook in one of seven ordered, null-terminated lists (core/hook_lists.cpp):
// the entry list runs once from the entry point; the others run from firmware notifications at
// TPL_CALLBACK, or through the published hook interface. A hook's result never stops its list.
#pragma once

#include "driver/platform/hook_interface_protocol.h"
#include "driver/platform/milestone_protocols.h"
#include "driver/platform/uefi_services.h"

using EntryHook = EFI_STATUS (*)(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
using EventHook = VOID (*)(EFI_EVENT Event, VOID *Context);
using InterfaceHook = VOID (*)(UINT64 Argument);

extern const EntryHook EntryHooks[];
extern const EventHook LegacyBootHooks[];
extern const EventHook ReadyToBootHooks[];
extern const EventHook MilestoneAHooks[];
extern const EventHook MilestoneBHooks[];
extern const EventHook MilestoneCHooks[];
extern const InterfaceHook InterfaceHooks[];

extern HookInterfaceRecord HookInterface;

// Runs the entry hooks, arms the group events and milestone notifications, publishes HookInterface
// and returns the publication's status. When the publication fails, every event the driver created
// is closed first: firmware unloads an image whose entry fails, and a later signal would otherwise
// call into freed code.
EFI_STATUS RunModuleEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

// The notification functions that run the event lists.
VOID EFIAPI RunLegacyBootHooks(EFI_EVENT Event, VOID *Context);
VOID EFIAPI RunReadyToBootHooks(EFI_EVENT Event, VOID *Context);
VOID EFIAPI RunMilestoneAHooks(EFI_EVENT Event, VOID *Context);
VOID EFIAPI RunMilestoneBHooks(EFI_EVENT Event, VOID *Context);
VOID EFIAPI RunMilestoneCHooks(EFI_EVENT Event, VOID *Context);
VOID EFIAPI RunInterfaceHooks(UINT64 Argument);
