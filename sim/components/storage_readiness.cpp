// The rendezvous's part of the report, read from the trace, the models and the firmware's event
// records.
#include "sim/components/storage_readiness.h"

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

}  // namespace sim
