// The I/O port space: devices claim port ranges; a read of an unclaimed port returns all ones
// and a write to one is ignored, as on a real bus.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint32_t In(uint16_t Port, unsigned Bytes) = 0;
  virtual void Out(uint16_t Port, unsigned Bytes, uint32_t Value) = 0;
};

class IoSpace {
 public:
  void Claim(uint16_t First, uint16_t Last, PortDevice *Device) { Ranges.push_back({First, Last, Device}); }
  uint32_t In(uint16_t Port, unsigned Bytes);
  void Out(uint16_t Port, unsigned Bytes, uint32_t Value);

 private:
  struct Range {
    uint16_t First, Last;
    PortDevice *Device;
  };
  PortDevice *Find(uint16_t Port) const;
  std::vector<Range> Ranges;
};

}  // namespace sim
