/*
 * Keeps a list of regions and sends each access to the one that contains it whole. Device regions
 * get an offset from their base, while RAM is reached directly through the host pointer equal to
 * the address. Write protection is a separate list consulted only for RAM stores made through
 * Write; code storing through a raw pointer bypasses it.
 */
#include "sim/machine/physical_memory.h"

#include <sys/mman.h>

#include <cstring>
#include <stdexcept>

namespace sim {

// Only RAM was mapped here; device models belong to others and are left alone.
PhysicalMemory::~PhysicalMemory() {
  for (const auto &R : Regions) {
    if (R.Device == nullptr) {
      munmap(reinterpret_cast<void *>(R.Base), R.Size);
    }
  }
}

void PhysicalMemory::MapRam(uint64_t Base, uint64_t Size, const std::string &Name) {
  void *Want = reinterpret_cast<void *>(Base);
  // MAP_FIXED_NOREPLACE fails rather than overwrite an existing host mapping. Kernels that do not
  // know the flag treat the address as a hint, hence the comparison with Want.
  void *Got = mmap(Want, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (Got == MAP_FAILED || Got != Want) {
    if (Got != MAP_FAILED) {
      munmap(Got, Size);
    }
    throw std::runtime_error("cannot map simulated RAM '" + Name + "' at its physical address");
  }
  Regions.push_back({Base, Size, Name, nullptr});
}

void PhysicalMemory::MapDevice(uint64_t Base, uint64_t Size, const std::string &Name, MmioDevice *Device) {
  Regions.push_back({Base, Size, Name, Device});
}

void PhysicalMemory::UnmapDevice(MmioDevice *Device) {
  std::erase_if(Regions, [Device](const Region &R) { return R.Device == Device; });
}

void PhysicalMemory::SetWriteProtect(uint64_t Base, uint64_t Size, bool On) {
  // Erasing first keeps repeated calls from piling up duplicates. Lifting protection needs the
  // same base and size that set it; a partial range removes nothing.
  std::erase_if(Protections, [&](const Protection &P) { return P.Base == Base && P.Size == Size; });
  if (On) {
    Protections.push_back({Base, Size});
  }
}

const PhysicalMemory::Region *PhysicalMemory::Find(uint64_t Address, unsigned Bytes) const {
  for (const auto &R : Regions) {
    // Subtracting instead of adding avoids overflow near the top of the address space. With base
    // and size 0x1000, a 4-byte access at 0x1FFE fails because only 2 bytes remain.
    if (Address >= R.Base && Address - R.Base < R.Size && R.Size - (Address - R.Base) >= Bytes) {
      return &R;
    }
  }
  return nullptr;
}

bool PhysicalMemory::Protected(uint64_t Address, unsigned Bytes) const {
  for (const auto &P : Protections) {
    // One overlapping byte is enough, so a store straddling the edge is dropped entirely.
    if (Address < P.Base + P.Size && Address + Bytes > P.Base) {
      return true;
    }
  }
  return false;
}

bool PhysicalMemory::Read(uint64_t Address, unsigned Bytes, uint64_t &Value) {
  const Region *R = Find(Address, Bytes);
  if (R == nullptr) {
    Value = Bytes == 8 ? ~0ull : (1ull << (8 * Bytes)) - 1;
    return false;
  }
  if (R->Device != nullptr) {
    Value = R->Device->Read(Address - R->Base, Bytes);
    return true;
  }
  // Clears the upper bytes, which a narrow copy leaves untouched.
  Value = 0;
  std::memcpy(&Value, Ram(Address), Bytes);
  return true;
}

bool PhysicalMemory::Write(uint64_t Address, unsigned Bytes, uint64_t Value) {
  const Region *R = Find(Address, Bytes);
  if (R == nullptr) {
    return false;
  }
  if (R->Device != nullptr) {
    R->Device->Write(Address - R->Base, Bytes, Value);
    return true;
  }
  if (Protected(Address, Bytes)) {
    if (OnDroppedStore) {
      OnDroppedStore(Address, Bytes, Value);
    }
    // The address did decode, so a dropped store still counts as handled.
    return true;
  }
  std::memcpy(Ram(Address), &Value, Bytes);
  return true;
}

bool PhysicalMemory::IsRam(uint64_t Address, uint64_t Size) const {
  for (const auto &R : Regions) {
    // Unlike Find, this accepts an empty range at the very end of a region.
    if (R.Device == nullptr && Address >= R.Base && Address - R.Base <= R.Size && R.Size - (Address - R.Base) >= Size) {
      return true;
    }
  }
  return false;
}

std::string PhysicalMemory::RegionName(uint64_t Address) const {
  const Region *R = Find(Address, 1);
  return R == nullptr ? "unmapped" : R->Name;
}

}  // namespace sim
