// The simulated physical address space: RAM regions mapped at their own addresses in the host
// process (identity mapping, so a physical address the driver receives is also a valid pointer),
// and device regions whose loads and stores go to device models.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sim {

class MmioDevice {
 public:
  virtual ~MmioDevice() = default;
  virtual uint64_t Read(uint64_t Offset, unsigned Bytes) = 0;
  virtual void Write(uint64_t Offset, unsigned Bytes, uint64_t Value) = 0;
};

class PhysicalMemory {
 public:
  PhysicalMemory() = default;
  ~PhysicalMemory();
  PhysicalMemory(const PhysicalMemory &) = delete;
  PhysicalMemory &operator=(const PhysicalMemory &) = delete;

  // Maps Size bytes of RAM at physical (and host) address Base; throws std::runtime_error when the
  // host cannot give that range.
  void MapRam(uint64_t Base, uint64_t Size, const std::string &Name);
  void MapDevice(uint64_t Base, uint64_t Size, const std::string &Name, MmioDevice *Device);
  // Removes a device region (for example when a BAR is moved or disabled).
  void UnmapDevice(MmioDevice *Device);

  // Stores into RAM inside [Base, Base + Size) are dropped while the range is write-protected;
  // each dropped store is passed to the observer.
  void SetWriteProtect(uint64_t Base, uint64_t Size, bool Protected);
  std::function<void(uint64_t Address, unsigned Bytes, uint64_t Value)> OnDroppedStore;

  // One access of Bytes (1, 2, 4 or 8) at Address. Returns false for an address nothing decodes
  // (a read then yields all ones).
  bool Read(uint64_t Address, unsigned Bytes, uint64_t &Value);
  bool Write(uint64_t Address, unsigned Bytes, uint64_t Value);

  bool IsRam(uint64_t Address, uint64_t Size) const;
  // The host pointer of a RAM address (equal to the address itself).
  uint8_t *Ram(uint64_t Address) const { return reinterpret_cast<uint8_t *>(Address); }
  std::string RegionName(uint64_t Address) const;

 private:
  struct Region {
    uint64_t Base;
    uint64_t Size;
    std::string Name;
    MmioDevice *Device;  // null for RAM
  };
  struct Protection {
    uint64_t Base;
    uint64_t Size;
  };
  const Region *Find(uint64_t Address, unsigned Bytes) const;
  bool Protected(uint64_t Address, unsigned Bytes) const;

  std::vector<Region> Regions;
  std::vector<Protection> Protections;
};

}  // namespace sim
