// The simulated machine as the host build's access backend: every port and memory access of the
// driver goes to the active simulated machine and into its trace.
#include "sim/machine_access.h"

#include "sim/simulator.h"

namespace sim {
namespace {

void Record(Simulator &S, TraceRecord::Kind What, uint64_t Address, unsigned Bytes, uint64_t Value) {
  TraceRecord R;
  R.What = What;
  R.Address = Address;
  R.Width = 8 * Bytes;
  R.Value = Value;
  S.Log().Add(std::move(R));
}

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

void Store(uint64_t Address, unsigned Bytes, uint64_t Value) {
  Simulator &S = Simulator::Active();
  Record(S, TraceRecord::Kind::MemWrite, Address, Bytes, Value);
  if (!S.Memory().Write(Address, Bytes, Value)) {
    S.ReportUnmappedAccess(Address, Bytes, true);
  }
}

}  // namespace

const HostAccessBackend SimulatedMachineAccess = {PortIn, PortOut, Load, Store};

}  // namespace sim
