// The storage-controller rendezvous: waits until every present storage controller function at
// 0:1F.2 and 0:1F.5 has announced readiness, then connects the controller that the legacy platform
// link names and signals StorageReadyGroupGuid. Completes at most once per boot.
#pragma once

#include "driver/platform/uefi_services.h"

// Installed by the storage controllers' driver on a controller's handle when it is ready.
constexpr EFI_GUID ControllerReadyProtocolGuid = {0xAD77AE29, 0x4C20, 0x4FDD, {0x85, 0x04, 0x81, 0x76, 0x61, 0x99, 0x67, 0x6A}};
constexpr EFI_GUID RendezvousPeerProtocolGuid = {0xCC93A70B, 0xEC27, 0x49C5, {0x8B, 0x34, 0x13, 0x93, 0x1E, 0xFE, 0xD6, 0xE2}};
constexpr EFI_GUID StorageReadyGroupGuid = {0xEF3E6FC2, 0x24A7, 0x4470, {0xAF, 0xF4, 0x91, 0x66, 0x34, 0x4C, 0x16, 0x2E}};

struct RENDEZVOUS_PEER_PROTOCOL;
using RENDEZVOUS_PEER_QUERY = EFI_STATUS(EFIAPI *)(RENDEZVOUS_PEER_PROTOCOL *This, UINT64 *Output);

// A closed platform interface; only its third member, PeerQuery, is called.
struct RENDEZVOUS_PEER_PROTOCOL {
  VOID *Member0;
  VOID *Member1;
  RENDEZVOUS_PEER_QUERY PeerQuery;
};
static_assert(offsetof(RENDEZVOUS_PEER_PROTOCOL, PeerQuery) == 16);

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
