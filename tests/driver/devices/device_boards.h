// Small boards for the device-policy tests: PCI functions, root ports, and the reference board
// reduced to the functions and script a test names.
#pragma once

#include <vector>

#include "sim/simulator.h"
#include "tests/support/boot_helpers.h"

namespace sim {

inline PciFunctionDescription PciDevice(PciLocation L, uint32_t ClassCode) {
  PciFunctionDescription D;
  D.Location = L;
  D.DeviceId = 0x1234;
  D.ClassCode = ClassCode;
  return D;
}

inline PciFunctionDescription PciRootPort(PciLocation L, uint8_t SecondaryBus) {
  PciFunctionDescription D = PciDevice(L, 0x060400);
  D.HeaderType = 1;
  D.Bytes = {{0x19, SecondaryBus}, {0x1A, SecondaryBus}};
  return D;
}

// The reference board's devices with another PCI list and script.
inline BoardDescription DeviceBoard(std::vector<PciFunctionDescription> Pci, std::initializer_list<const char *> Steps) {
  BoardDescription B = BoardWithScript(Steps);
  B.Pci = std::move(Pci);
  return B;
}

}  // namespace sim
