// The record of events the driver has created and not closed.
#include "driver/platform/driver_events.h"

#include "driver/platform/service_context.h"

// The entry point creates five events and the entry hooks three more; the room left over is spare.
constexpr UINTN DriverEventCapacity = 16;

struct DriverEventRecord {
  EFI_EVENT Events[DriverEventCapacity];
  UINTN Count;
};

DRIVER_STATE static DriverEventRecord DriverEvents;

// An event that does not fit stays open; that cannot happen with the hook lists of this build.
static VOID Remember(EFI_EVENT Event) {
  if (DriverEvents.Count < DriverEventCapacity) {
    DriverEvents.Events[DriverEvents.Count++] = Event;
  }
}

EFI_STATUS CreateDriverEvent(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction, VOID *NotifyContext,
                             EFI_EVENT *Event) {
  EFI_STATUS Status = ServiceContext.BootServices->CreateEvent(Type, NotifyTpl, NotifyFunction, NotifyContext, Event);
  if (!EFI_ERROR(Status)) {
    Remember(*Event);
  }
  return Status;
}

EFI_STATUS CreateDriverEventEx(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction,
                               const VOID *NotifyContext, const EFI_GUID *EventGroup, EFI_EVENT *Event) {
  EFI_STATUS Status =
      ServiceContext.BootServices->CreateEventEx(Type, NotifyTpl, NotifyFunction, NotifyContext, EventGroup, Event);
  if (!EFI_ERROR(Status)) {
    Remember(*Event);
  }
  return Status;
}

EFI_STATUS CloseDriverEvent(EFI_EVENT Event) {
  for (UINTN I = 0; I < DriverEvents.Count; ++I) {
    if (DriverEvents.Events[I] == Event) {
      for (UINTN J = I + 1; J < DriverEvents.Count; ++J) {
        DriverEvents.Events[J - 1] = DriverEvents.Events[J];
      }
      --DriverEvents.Count;
      break;
    }
  }
  return ServiceContext.BootServices->CloseEvent(Event);
}

VOID CloseAllDriverEvents() {
  while (DriverEvents.Count > 0) {
    (void)ServiceContext.BootServices->CloseEvent(DriverEvents.Events[--DriverEvents.Count]);
  }
}

VOID RegisterProtocolWatch(const EFI_GUID *ProtocolGuid, EFI_EVENT_NOTIFY NotifyFunction, EFI_EVENT *Event,
                           VOID **Registration) {
  EFI_STATUS Status = CreateDriverEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NotifyFunction, nullptr, Event);
  if (EFI_ERROR(Status)) {
    return;
  }
  (void)ServiceContext.BootServices->RegisterProtocolNotify(ProtocolGuid, *Event, Registration);
}
