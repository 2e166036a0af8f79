// The rendezvous's part of the report, read from the trace, the models and the firmware's event
// records.
#include "sim/components/storage_readiness.h"

#include <set>

#include "driver/platform/controller_ready_protocol.h"
#include "driver/platform/storage_ready_group.h"

#include "sim/components/pci_io_provider.h"
#include "sim/efi_names.h"
#include "sim/report.h"
#include "sim/simulator.h"

namespace sim {

using nlohmann::json;

void StorageReadiness::Attach(Simulator &S) {
  S.Models().Readiness.Install(S.Plan().Readiness);
  S.Models().Peer.Install(S.Plan().Peer);
  S.Models().Group.Install(S.Plan().Group);
}

// The rendezvous and its group signal as the firmware sees them: the rendezvous is the driver's
// event registered for readiness installations, the group-signal event the driver's event in the
// storage-ready group. Ids of the firmware's event records.
std::set<uint64_t> RendezvousEventIds(Simulator &S) {
  std::set<uint64_t> Ids;
  for (const auto &Reg : S.Fw().Registrations()) {
    if (Reg->Event != nullptr && Reg->Event->Owner == ImageOwner::Driver &&
        GuidEquals(Reg->Protocol, ControllerReadyProtocolGuid)) {
      Ids.insert(Reg->Event->Id);
    }
  }
  return Ids;
}

namespace {

// The rendezvous completes by closing its own event: the one whose notification it is running.
bool ClosesRendezvous(Simulator &S, const std::set<uint64_t> &Rendezvous, uint64_t Event) {
  const EventRecord *E = S.Fw().FindEvent(reinterpret_cast<EFI_EVENT>(Event));
  return E != nullptr && Rendezvous.count(E->Id) != 0;
}

}  // namespace

unsigned RendezvousCompletions(Simulator &S) {
  const std::set<uint64_t> Rendezvous = RendezvousEventIds(S);
  unsigned N = 0;
  for (const auto &C : S.Log().Calls("CloseEvent")) {
    N += ClosesRendezvous(S, Rendezvous, C.Args[0]) ? 1 : 0;
  }
  return N;
}

}  // namespace sim
