// The storage side of the rendezvous: the models of the readiness provider, the rendezvous peer and
// the storage-ready group's members (models/controller_readiness.h, rendezvous_peer.h,
// storage_ready_group.h) serve the driver; this component's report says when the rendezvous
// completed, what was connected and whether the group was signalled.
#pragma once

#include <set>

#include "sim/components/component.h"

namespace sim {

class StorageReadiness : public BoardComponent {
 public:
  void Attach(Simulator &S) override;
};

// The ids of the firmware's records of the rendezvous's event: the driver's event registered for
// readiness installations.
std::set<uint64_t> RendezvousEventIds(Simulator &S);

// How often the rendezvous completed: each completion closes its event, so the CloseEvent calls
// made on that event, whatever their status.
unsigned RendezvousCompletions(Simulator &S);

}  // namespace sim
