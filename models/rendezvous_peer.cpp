#include "models/rendezvous_peer.h"

#include "models/board_models.h"
#include "models/member_call.h"

namespace models {

VOID RendezvousPeer::Install(const RendezvousPeerPlan &Board) {
  Plan = Board;
  VOID *Uncalled = reinterpret_cast<VOID *>(&UncalledMember);
  // Both leading slots share one function, so its report gives member 0 for either of them.
  Protocol = {Uncalled, Uncalled, PeerQuery};
  if (Plan.Present) {
    EFI_HANDLE Handle = nullptr;
    InstallResult = env::InstallOnNewHandle(RendezvousPeerProtocolGuid, &Protocol, &Handle);
  }
}

EFI_STATUS EFIAPI RendezvousPeer::UncalledMember() {
  env::UncalledMember("rendezvous-peer", "RendezvousPeerProtocol", 0, __builtin_return_address(0));
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI RendezvousPeer::PeerQuery(RENDEZVOUS_PEER_PROTOCOL *This, UINT64 *Output) {
  RendezvousPeer &Self = env::Models().Peer;
  MemberCall C(MemberId::PeerQuery, __builtin_return_address(0), {U(This), U(Output)});
  return C.Serve([&] {
    if (Output != nullptr) *Output = Self.Plan.Output;
    return Self.Plan.Status;
  });
}

}  // namespace models
