// The rendezvous peer: RendezvousPeerProtocol, whose PeerQuery returns the board's status and
// leaves a value in its output that the driver does not look at.
#pragma once

#include "driver/platform/rendezvous_peer_protocol.h"
#include "models/records.h"

namespace models {

// Board-file section "devices.rendezvous_peer".
struct RendezvousPeerPlan {
  bool Present;
  EFI_STATUS Status;
};

class RendezvousPeer {
 public:
  VOID Install(const RendezvousPeerPlan &Plan);
  EFI_STATUS InstallStatus() const { return InstallResult; }

 private:
  static EFI_STATUS EFIAPI PeerQuery(RENDEZVOUS_PEER_PROTOCOL *This, UINT64 *Output);
  static EFI_STATUS EFIAPI UncalledMember();

  RENDEZVOUS_PEER_PROTOCOL Protocol{};
  RendezvousPeerPlan Plan{};
  EFI_STATUS InstallResult = EFI_NOT_FOUND;
};

}  // namespace models
