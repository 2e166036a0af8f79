// The storage-controller rendezvous: waits until every present storage controller function at
// 0:1F.2 and 0:1F.5 has announced readiness, then connects the controller that the legacy platform
// link names and signals StorageReadyGroupGuid. Completes at most once per boot.
#pragma once

#include "driver/platform/controller_ready_protocol.h"
#include "driver/platform/rendezvous_peer_protocol.h"
#include "driver/platform/storage_ready_group.h"
#include "driver/platform/uefi_services.h"

// The rendezvous's state, zero at load.
extern EFI_EVENT RendezvousEvent;
extern VOID *RendezvousRegistration;
extern UINT8 ExpectedControllers;  // functions of 0:1F.2 and 0:1F.5 present; probed again while 0
extern UINT8 ReadyControllers;     // readiness installations counted at those two locations
extern UINT8 RendezvousDone;       // nonzero once the rendezvous has completed

// Entry hook: creates the rendezvous event and registers it for ControllerReadyProtocolGuid.
// Returns the registration's status, which the dispatcher ignores.
EFI_STATUS ArmStorageRendezvous(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

// The notification: takes the queued readiness installations until the rendezvous completes or
// none is left; on completion closes its event, connects the queried controller, signals the group.
VOID EFIAPI OnStorageControllerReady(EFI_EVENT Event, VOID *Context);

// Takes one queued installation into account. TRUE when the rendezvous is complete; FALSE with
// *NoneQueued set when LocateHandle had no further handle to give.
BOOLEAN StorageRendezvousComplete(BOOLEAN *NoneQueued);

// The group-signal event's notification: does nothing.
VOID EFIAPI EmptyNotify(EFI_EVENT Event, VOID *Context);
