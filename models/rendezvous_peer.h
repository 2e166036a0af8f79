// The rendezvous peer: RendezvousPeerProtocol, whose PeerQuery returns the board's status and
// leaves the board's value in its output, which the driver does not look at.
#pragma once

#include "driver/platform/rendezvous_peer_protocol.h"
#include "models/field_table.h"
#include "models/records.h"

namespace models {

// Board-file section "devices.rendezvous_peer".
struct RendezvousPeerPlan {
  bool Present;
  EFI_STATUS Status;
  UINT64 Output;  // what PeerQuery leaves in its output
};

inline constexpr Field RendezvousPeerFields[] = {
    FlagField("present", offsetof(RendezvousPeerPlan, Present), true, "RendezvousPeerProtocol is installed"),
    StatusField("status", offsetof(RendezvousPeerPlan, Status), EFI_SUCCESS, "what the peer's query returns"),
    UnsignedField("output", offsetof(RendezvousPeerPlan, Output), 8, 0, ~UINT64{0}, 0x5EE5,
                  "the value the query leaves in its output (the driver does not look at it)"),
};
inline constexpr FieldTable RendezvousPeerTable = TableOf(sizeof(RendezvousPeerPlan), RendezvousPeerFields);
static_assert(WellFormed(RendezvousPeerTable));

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
