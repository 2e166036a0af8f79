// The storage side of the rendezvous: the models of the readiness provider, the rendezvous peer and
// the storage-ready group's members (models/controller_readiness.h, rendezvous_peer.h,
// storage_ready_group.h) serve the driver; this component's report says when the rendezvous
// completed, what was connected and whether the group was signalled.
#pragma once

#include "driver/devices/storage_rendezvous.h"
#include "sim/components/component.h"

namespace sim {

class StorageReadiness : public BoardComponent {
 public:
  void Attach(Simulator &S) override;
};

}  // namespace sim
