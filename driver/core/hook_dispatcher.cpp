// Runs the entry hooks, arms the events that run the other lists, and publishes HookInterface.
#include "driver/platform/driver_events.h"
#include "driver/core/hooks.h"
#include "driver/platform/service_context.h"
#include "driver/platform/boot_event_groups.h"
#include "driver/platform/uefi_services.h"

// Control passes once through RunModuleEntry, then comes back through event notifications or the
// published RunHooks pointer, each walking its own null-terminated list. Entry hooks run before
// publication, so events they register are among those closed if it fails. The record has static
// storage because the protocol database keeps its address, not a copy.
DRIVER_STATE HookInterfaceRecord HookInterface;

// A list holding just the null entry ends the loop before any call.
static VOID RunEventList(const EventHook *List, EFI_EVENT Event, VOID *Context) {
  for (; *List != nullptr; ++List) {
    (*List)(Event, Context);
  }
}

VOID EFIAPI RunLegacyBootHooks(EFI_EVENT Event, VOID *Context) { RunEventList(LegacyBootHooks, Event, Context); }
VOID EFIAPI RunReadyToBootHooks(EFI_EVENT Event, VOID *Context) { RunEventList(ReadyToBootHooks, Event, Context); }
VOID EFIAPI RunMilestoneAHooks(EFI_EVENT Event, VOID *Context) { RunEventList(MilestoneAHooks, Event, Context); }
VOID EFIAPI RunMilestoneBHooks(EFI_EVENT Event, VOID *Context) { RunEventList(MilestoneBHooks, Event, Context); }
VOID EFIAPI RunMilestoneCHooks(EFI_EVENT Event, VOID *Context) { RunEventList(MilestoneCHooks, Event, Context); }

VOID EFIAPI RunInterfaceHooks(UINT64 Argument) {
  for (const InterfaceHook *Hook = InterfaceHooks; *Hook != nullptr; ++Hook) {
    (*Hook)(Argument);
  }
}

EFI_STATUS RunModuleEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  for (const EntryHook *Hook = EntryHooks; *Hook != nullptr; ++Hook) {
    (void)(*Hook)(ImageHandle, SystemTable);
  }

  // Scratch outputs that later calls overwrite; the failure path closes events without needing
  // these handles.
  EFI_EVENT Event = nullptr;
  VOID *Registration = nullptr;
  (void)CreateDriverEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RunLegacyBootHooks, nullptr, &EfiEventLegacyBootGuid,
                            &Event);
  (void)CreateDriverEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RunReadyToBootHooks, nullptr,
                            &EfiEventGroupReadyToBootGuid, &Event);
  RegisterProtocolWatch(&MilestoneAProtocolGuid, RunMilestoneAHooks, &Event, &Registration);
  RegisterProtocolWatch(&MilestoneBProtocolGuid, RunMilestoneBHooks, &Event, &Registration);
  RegisterProtocolWatch(&MilestoneCProtocolGuid, RunMilestoneCHooks, &Event, &Registration);

  // A null handle makes the install create a new one and store it here. RunHooks is set first
  // because a notification triggered by the install could call it at once.
  HookInterface.Handle = nullptr;
  HookInterface.RunHooks = RunInterfaceHooks;
  EFI_STATUS Status = ServiceContext.BootServices->InstallMultipleProtocolInterfaces(
      &HookInterface.Handle, &HookInterfaceGuid, &HookInterface, nullptr);
  if (EFI_ERROR(Status)) {
    CloseAllDriverEvents();
  }
  return Status;
}
