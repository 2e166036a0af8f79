/*
 * Passes each port access whole to the first claimed range holding its starting port, so an
 * earlier claim wins an overlap.
 */
#include "sim/machine/io_space.h"

namespace sim {

PortDevice *IoSpace::Find(uint16_t Port) const {
  for (const auto &R : Ranges) {
    if (Port >= R.First && Port <= R.Last) {
      return R.Device;
    }
  }
  return nullptr;
}

uint32_t IoSpace::In(uint16_t Port, unsigned Bytes) {
  PortDevice *D = Find(Port);
  if (D == nullptr) {
    // Four bytes are handled apart because shifting a 32-bit value by 32 is undefined.
    return Bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * Bytes)) - 1;
  }
  return D->In(Port, Bytes);
}

void IoSpace::Out(uint16_t Port, unsigned Bytes, uint32_t Value) {
  if (PortDevice *D = Find(Port)) {
    D->Out(Port, Bytes, Value);
  }
}

}  // namespace sim
