// Access primitives of the host build: each forwards its one access, with its width, to the
// installed backend (host_access_backend.h).
#include "driver/platform/hardware_access.h"
#include "driver/platform/host/host_access_backend.h"

namespace {

// Not driver state: the backend belongs to the host program, and outlives each simulated boot.
const HostAccessBackend *Installed = nullptr;

const HostAccessBackend &Backend() {
  if (Installed == nullptr) {
    __builtin_trap();  // an access with no machine behind it
  }
  return *Installed;
}

}  // namespace

const HostAccessBackend *InstallHostAccessBackend(const HostAccessBackend *Backend) {
  const HostAccessBackend *Previous = Installed;
  Installed = Backend;
  return Previous;
}

UINT8 IoRead8(UINT16 Port) { return static_cast<UINT8>(Backend().PortIn(Port, 1)); }
UINT16 IoRead16(UINT16 Port) { return static_cast<UINT16>(Backend().PortIn(Port, 2)); }
UINT32 IoRead32(UINT16 Port) { return Backend().PortIn(Port, 4); }
void IoWrite8(UINT16 Port, UINT8 Value) { Backend().PortOut(Port, 1, Value); }
void IoWrite16(UINT16 Port, UINT16 Value) { Backend().PortOut(Port, 2, Value); }
void IoWrite32(UINT16 Port, UINT32 Value) { Backend().PortOut(Port, 4, Value); }

UINT8 PhysRead8(UINT64 Address) { return static_cast<UINT8>(Backend().Load(Address, 1)); }
UINT16 PhysRead16(UINT64 Address) { return static_cast<UINT16>(Backend().Load(Address, 2)); }
UINT32 PhysRead32(UINT64 Address) { return static_cast<UINT32>(Backend().Load(Address, 4)); }
UINT64 PhysRead64(UINT64 Address) { return Backend().Load(Address, 8); }
void PhysWrite8(UINT64 Address, UINT8 Value) { Backend().Store(Address, 1, Value); }
void PhysWrite16(UINT64 Address, UINT16 Value) { Backend().Store(Address, 2, Value); }
void PhysWrite32(UINT64 Address, UINT32 Value) { Backend().Store(Address, 4, Value); }
void PhysWrite64(UINT64 Address, UINT64 Value) { Backend().Store(Address, 8, Value); }
