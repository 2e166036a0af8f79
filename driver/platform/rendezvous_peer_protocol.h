// The rendezvous peer: a closed platform interface; only its third member, PeerQuery, is called.
#pragma once

#include "driver/platform/uefi_base.h"

constexpr EFI_GUID RendezvousPeerProtocolGuid = {0xCC93A70B, 0xEC27, 0x49C5, {0x8B, 0x34, 0x13, 0x93, 0x1E, 0xFE, 0xD6, 0xE2}};

struct RENDEZVOUS_PEER_PROTOCOL;
using RENDEZVOUS_PEER_QUERY = EFI_STATUS(EFIAPI *)(RENDEZVOUS_PEER_PROTOCOL *This, UINT64 *Output);

struct RENDEZVOUS_PEER_PROTOCOL {
  VOID *Member0;
  VOID *Member1;
  RENDEZVOUS_PEER_QUERY PeerQuery;
};
static_assert(offsetof(RENDEZVOUS_PEER_PROTOCOL, PeerQuery) == 16);
