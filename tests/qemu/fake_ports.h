// The port backend of the firmware-side library on a host: every access in order, and the values
// the next reads of each port return (all ones once those run out, as an unclaimed port reads).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

namespace fwside::test {

struct PortAccess {
  bool Write;
  unsigned Width;  // bits
  uint16_t Port;
  uint32_t Value;
  bool operator==(const PortAccess &) const = default;
};

struct FakePorts {
  std::vector<PortAccess> Trace;
  std::map<uint16_t, std::deque<uint32_t>> Reads;
  uint64_t Cr0 = 0x80010033;  // PG, WP, NE, ET, MP, PE
};

// The one backend instance; Reset before each test.
FakePorts &Ports();
void ResetPorts();

inline PortAccess Out8(uint16_t Port, uint32_t Value) { return {true, 8, Port, Value}; }
inline PortAccess Out16(uint16_t Port, uint32_t Value) { return {true, 16, Port, Value}; }
inline PortAccess Out32(uint16_t Port, uint32_t Value) { return {true, 32, Port, Value}; }
inline PortAccess In8(uint16_t Port, uint32_t Value) { return {false, 8, Port, Value}; }
inline PortAccess In32(uint16_t Port, uint32_t Value) { return {false, 32, Port, Value}; }

}  // namespace fwside::test
