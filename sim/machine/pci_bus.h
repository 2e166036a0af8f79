// PCI functions with 4 KiB configuration spaces, reachable through configuration mechanism #1
// (ports 0xCF8/0xCFC) and through the memory-mapped enhanced configuration space.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>

#include "sim/machine/io_space.h"
#include "sim/machine/physical_memory.h"

namespace sim {

struct PciLocation {
  uint8_t Bus = 0, Device = 0, Function = 0;
  auto operator<=>(const PciLocation &) const = default;
};

// bus:dev.fn in hex as lspci writes it, as the boot report writes it: 00:1F.2.
std::string FormatLocation(const PciLocation &L);

struct PciFunction {
  std::array<uint8_t, 4096> Config{};
  // Bytes a write may change; identification and class bytes stay read-only.
  std::array<bool, 4096> Writable{};
  // Called after any configuration write, for models that react (command register, BARs).
  std::function<void(uint16_t Reg, unsigned Bytes)> OnWrite;

  uint32_t Read(uint16_t Reg, unsigned Bytes) const;
  void Write(uint16_t Reg, unsigned Bytes, uint32_t Value);
};

class PciBus : public PortDevice, public MmioDevice {
 public:
  PciFunction &Add(PciLocation Location);
  PciFunction *Find(PciLocation Location);

  // Port pair 0xCF8 (address, 32 bits) and 0xCFC-0xCFF (data). The register a data access reaches
  // is (CF8 & 0xFC) | (port - 0xCFC), as chipsets decode it.
  uint32_t In(uint16_t Port, unsigned Bytes) override;
  void Out(uint16_t Port, unsigned Bytes, uint32_t Value) override;

  // Enhanced configuration space: offset = bus << 20 | device << 15 | function << 12 | register.
  uint64_t Read(uint64_t Offset, unsigned Bytes) override;
  void Write(uint64_t Offset, unsigned Bytes, uint64_t Value) override;

  const std::map<PciLocation, PciFunction> &Functions() const { return All; }

 private:
  bool DataAccess(uint16_t Port, PciFunction *&Function, uint16_t &Reg);
  uint32_t Address = 0;
  std::map<PciLocation, PciFunction> All;
};

}  // namespace sim
