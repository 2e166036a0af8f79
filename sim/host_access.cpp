// The host build's access primitives: every port and memory access of the driver goes to the
// active simulated machine and into its trace.
#include "driver/platform/hardware_access.h"
#include "sim/simulator.h"

namespace sim {
namespace {

// Width is kept in bits, so a 4-byte access is recorded as 32.
void Record(Simulator &S, TraceRecord::Kind What, uint64_t Address, unsigned Bytes, uint64_t Value) {
  TraceRecord R;
  R.What = What;
  R.Address = Address;
  R.Width = 8 * Bytes;
  R.Value = Value;
  S.Log().Add(std::move(R));
}

// The record is added after the device has answered, because the value is not known earlier.
// Anything the device itself logs during the read therefore comes before it.
uint32_t PortIn(uint16_t Port, unsigned Bytes) {
  Simulator &S = Simulator::Active();
  uint32_t Value = S.Io().In(Port, Bytes);
  Record(S, TraceRecord::Kind::IoRead, Port, Bytes, Value);
  return Value;
}

// A store is traced before it takes effect, so anything it triggers follows it in the trace.
void PortOut(uint16_t Port, unsigned Bytes, uint32_t Value) {
  Simulator &S = Simulator::Active();
  Record(S, TraceRecord::Kind::IoWrite, Port, Bytes, Value);
  S.Io().Out(Port, Bytes, Value);
}

// An unmapped load is still traced, with the all-ones value that the memory fills in, and is
// reported only afterwards. The caller gets that value if the report returns.
uint64_t Load(uint64_t Address, unsigned Bytes) {
  Simulator &S = Simulator::Active();
  uint64_t Value = 0;
  bool Decoded = S.Memory().Read(Address, Bytes, Value);
  Record(S, TraceRecord::Kind::MemRead, Address, Bytes, Value);
  if (!Decoded) {
    S.ReportUnmappedAccess(Address, Bytes, false);
  }
  return Value;
}

// As with port writes, the record goes in first, so effects in a device model follow their cause.
void Store(uint64_t Address, unsigned Bytes, uint64_t Value) {
  Simulator &S = Simulator::Active();
  Record(S, TraceRecord::Kind::MemWrite, Address, Bytes, Value);
  // A store dropped by write protection counts as decoded and is not reported here.
  if (!S.Memory().Write(Address, Bytes, Value)) {
    S.ReportUnmappedAccess(Address, Bytes, true);
  }
}

}  // namespace
}  // namespace sim

// The wrappers differ only in width. The narrowing casts apply to the returned value alone; the
// trace keeps what the device model supplied.
UINT8 IoRead8(UINT16 Port) { return static_cast<UINT8>(sim::PortIn(Port, 1)); }
UINT16 IoRead16(UINT16 Port) { return static_cast<UINT16>(sim::PortIn(Port, 2)); }
UINT32 IoRead32(UINT16 Port) { return sim::PortIn(Port, 4); }
void IoWrite8(UINT16 Port, UINT8 Value) { sim::PortOut(Port, 1, Value); }
void IoWrite16(UINT16 Port, UINT16 Value) { sim::PortOut(Port, 2, Value); }
void IoWrite32(UINT16 Port, UINT32 Value) { sim::PortOut(Port, 4, Value); }

UINT8 PhysRead8(UINT64 Address) { return static_cast<UINT8>(sim::Load(Address, 1)); }
UINT16 PhysRead16(UINT64 Address) { return static_cast<UINT16>(sim::Load(Address, 2)); }
UINT32 PhysRead32(UINT64 Address) { return static_cast<UINT32>(sim::Load(Address, 4)); }
UINT64 PhysRead64(UINT64 Address) { return sim::Load(Address, 8); }
void PhysWrite8(UINT64 Address, UINT8 Value) { sim::Store(Address, 1, Value); }
void PhysWrite16(UINT64 Address, UINT16 Value) { sim::Store(Address, 2, Value); }
void PhysWrite32(UINT64 Address, UINT32 Value) { sim::Store(Address, 4, Value); }
void PhysWrite64(UINT64 Address, UINT64 Value) { sim::Store(Address, 8, Value); }
