// Hook signatures, the build-time hook lists and the dispatcher that runs them.
// Every feature is a hook in one of seven ordered, null-terminated lists (core/hook_lists.cpp):
// the entry list runs once from the entry point; the others run from firmware notifications at
// TPL_CALLBACK, or through the published hook interface. A hook's result never stops its list.
#pragma once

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

// The milestone protocols: only the installation of an interface under each GUID is watched.
constexpr EFI_GUID MilestoneAProtocolGuid = {0xDBC9FD21, 0xFAD8, 0x45B0, {0x9E, 0x78, 0x27, 0x15, 0x88, 0x67, 0xCC, 0x93}};
constexpr EFI_GUID MilestoneBProtocolGuid = {0x3AA83745, 0x9454, 0x4F7A, {0xA7, 0xC0, 0x90, 0xDB, 0xD0, 0x2F, 0xAB, 0x8E}};
constexpr EFI_GUID MilestoneCProtocolGuid = {0x120D28AA, 0x6630, 0x46F0, {0x81, 0x57, 0xC0, 0xAD, 0xC2, 0x38, 0x3B, 0xF5}};

// The interface through which another driver runs InterfaceHooks. Consumers see Handle first.
constexpr EFI_GUID HookInterfaceGuid = {0x0A602C5B, 0x05A0, 0x40C4, {0x91, 0x81, 0xED, 0xCD, 0x89, 0x1D, 0x00, 0x14}};

struct HookInterfaceRecord {
  EFI_HANDLE Handle;
  VOID(EFIAPI *RunHooks)(UINT64 Argument);
};
static_assert(offsetof(HookInterfaceRecord, Handle) == 0);
static_assert(offsetof(HookInterfaceRecord, RunHooks) == 8);

extern HookInterfaceRecord HookInterface;

// Runs the entry hooks, arms the group events and milestone notifications, publishes HookInterface
// and returns the publication's status. When the publication fails, every event the driver created
// is closed first: firmware unloads an image whose entry fails, and a later signal would otherwise
// call into freed code.
EFI_STATUS RunModuleEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

// Creates a TPL_CALLBACK notify-signal event and, only when that succeeds, registers it for
// installations of ProtocolGuid. Reports nothing; interfaces installed earlier cause no notification.
VOID RegisterProtocolWatch(const EFI_GUID *ProtocolGuid, EFI_EVENT_NOTIFY NotifyFunction, EFI_EVENT *Event,
                           VOID **Registration);

// The notification functions that run the event lists.
VOID EFIAPI RunLegacyBootHooks(EFI_EVENT Event, VOID *Context);
VOID EFIAPI RunReadyToBootHooks(EFI_EVENT Event, VOID *Context);
VOID EFIAPI RunMilestoneAHooks(EFI_EVENT Event, VOID *Context);
VOID EFIAPI RunMilestoneBHooks(EFI_EVENT Event, VOID *Context);
VOID EFIAPI RunMilestoneCHooks(EFI_EVENT Event, VOID *Context);
VOID EFIAPI RunInterfaceHooks(UINT64 Argument);
