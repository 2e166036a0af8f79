// The host port backend of qemu/firmware/port_io.h (fake_ports.h).
#include "tests/qemu/fake_ports.h"

#include "qemu/firmware/port_io.h"

namespace fwside {
namespace test {

FakePorts &Ports() {
  static FakePorts P;
  return P;
}

void ResetPorts() { Ports() = FakePorts{}; }

namespace {

uint32_t Read(unsigned Width, uint16_t Port) {
  auto &Queue = Ports().Reads[Port];
  uint32_t Value = Width == 8 ? 0xFF : 0xFFFFFFFF;
  if (!Queue.empty()) {
    Value = Queue.front();
    Queue.pop_front();
  }
  Ports().Trace.push_back({false, Width, Port, Value});
  return Value;
}

}  // namespace
}  // namespace test

UINT8 InByte(UINT16 Port) { return static_cast<UINT8>(test::Read(8, Port)); }
UINT32 InDword(UINT16 Port) { return test::Read(32, Port); }
VOID OutByte(UINT16 Port, UINT8 Value) { test::Ports().Trace.push_back({true, 8, Port, Value}); }
VOID OutWord(UINT16 Port, UINT16 Value) { test::Ports().Trace.push_back({true, 16, Port, Value}); }
VOID OutDword(UINT16 Port, UINT32 Value) { test::Ports().Trace.push_back({true, 32, Port, Value}); }

UINT64 DisableWriteProtect() {
  UINT64 Old = test::Ports().Cr0;
  test::Ports().Cr0 &= ~Cr0WriteProtect;
  return Old;
}

VOID RestoreCr0(UINT64 Cr0) { test::Ports().Cr0 = Cr0; }

}  // namespace fwside
