// Every event the driver creates is recorded here, so that a failed entry can close them all
// before the firmware unloads the image. Use these in place of the boot services of the same name;
// a protocol watch is one such event, registered for installations of one interface.
#pragma once

#include "driver/platform/uefi_services.h"

[[nodiscard]] EFI_STATUS CreateDriverEvent(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction,
                                           VOID *NotifyContext, EFI_EVENT *Event);
[[nodiscard]] EFI_STATUS CreateDriverEventEx(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction,
                                             const VOID *NotifyContext, const EFI_GUID *EventGroup,
                                             EFI_EVENT *Event);

// Closes an event created above and forgets it.
EFI_STATUS CloseDriverEvent(EFI_EVENT Event);

// Closes every recorded event, newest first.
VOID CloseAllDriverEvents();

// Creates a TPL_CALLBACK notify-signal event and, only when that succeeds, registers it for
// installations of ProtocolGuid. Reports nothing; interfaces installed earlier cause no notification.
VOID RegisterProtocolWatch(const EFI_GUID *ProtocolGuid, EFI_EVENT_NOTIFY NotifyFunction, EFI_EVENT *Event,
                           VOID **Registration);
