// Pages and pool. Pages come from the board's identity-mapped RAM, top down as the firmware hands
// them out, and are filled with a non-zero pattern, since real memory is not cleared: whatever the
// driver clears is then visible. Pool blocks are host allocations, typed and tracked after release.
#include <algorithm>
#include <cstring>

#include "sim/efi_names.h"
#include "sim/firmware/firmware.h"
#include "sim/machine/physical_memory.h"

namespace sim {

// The byte that fills every page handed out.
constexpr uint8_t FreshPagePattern = 0xAF;

namespace {
// Treats both ranges as half-open, so ranges that only touch do not overlap: 0x1000 size 0x1000
// and 0x2000 size 0x1000 give 0x1000 < 0x3000 but not 0x2000 < 0x2000.
bool Overlaps(uint64_t A, uint64_t ASize, uint64_t B, uint64_t BSize) { return A < B + BSize && B < A + ASize; }
}  // namespace

// Picks a base by allocation type, records it in Pages and fills it with the pattern. Only a
// successful call changes *Memory.
EFI_STATUS Firmware::AllocatePages(EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType, UINTN Count,
                                   EFI_PHYSICAL_ADDRESS *Memory) {
  // Type values from 0x80000000 up pass, as UEFI leaves them to OEMs and OS loaders.
  // EfiConventionalMemory is refused because MemoryMap uses it to mean free memory.
  if (Memory == nullptr || Type >= MaxAllocateType || Count == 0 ||
      (MemoryType >= EfiMaxMemoryType && MemoryType < 0x80000000u) || MemoryType == EfiConventionalMemory) {
    return EFI_INVALID_PARAMETER;
  }
  uint64_t Size = Count * EFI_PAGE_SIZE;
  // A base is free when its range meets no recorded allocation and lies wholly inside the board's
  // RAM.
  auto Free = [&](uint64_t Base) {
    for (const auto &P : Pages) {
      if (Overlaps(Base, Size, P.Base, P.Pages * EFI_PAGE_SIZE)) {
        return false;
      }
    }
    return Base >= RamBase && Base + Size <= RamBase + RamSize;
  };
  uint64_t Chosen = 0;
  bool Found = false;
  if (Type == AllocateAddress) {
    if ((*Memory & (EFI_PAGE_SIZE - 1)) != 0) {
      return EFI_INVALID_PARAMETER;
    }
    Found = Free(*Memory);
    Chosen = *Memory;
    if (!Found) {
      // A taken or out-of-RAM fixed address gives EFI_NOT_FOUND, whereas an exhausted search below
      // gives EFI_OUT_OF_RESOURCES.
      return EFI_NOT_FOUND;
    }
  } else {
    uint64_t Limit = RamBase + RamSize;
    if (Type == AllocateMaxAddress) {
      // The lowest possible allocation ends at RamBase + Size - 1, so a smaller maximum can't be
      // met anywhere.
      if (*Memory < RamBase + Size - 1) {
        return EFI_NOT_FOUND;
      }
      // *Memory is the last address the caller accepts, while Limit is exclusive and page-aligned:
      // 0x5FFF gives 0x6000, and 0x5800 gives 0x5000.
      Limit = std::min<uint64_t>(Limit, (*Memory + 1) & ~(EFI_PAGE_SIZE - 1));
    }
    // Steps down one page at a time from the highest base that fits, so the first hit is the
    // topmost free range.
    for (uint64_t Base = Limit - Size; Base >= RamBase && Base + Size <= Limit; Base -= EFI_PAGE_SIZE) {
      if (Free(Base)) {
        Chosen = Base;
        Found = true;
        break;
      }
      // Stops before the subtraction would take Base below RamBase; with a RamBase of 0 the
      // unsigned value would wrap round instead.
      if (Base < RamBase + EFI_PAGE_SIZE) {
        break;
      }
    }
    if (!Found) {
      return EFI_OUT_OF_RESOURCES;
    }
  }
  Pages.push_back({Chosen, Count, MemoryType});
  std::memset(reinterpret_cast<void *>(Chosen), FreshPagePattern, Size);
  *Memory = Chosen;
  return EFI_SUCCESS;
}

// Base and page count must both match one earlier allocation, so part of an allocation can't be
// freed.
EFI_STATUS Firmware::FreePages(EFI_PHYSICAL_ADDRESS Memory, UINTN Count) {
  for (auto It = Pages.begin(); It != Pages.end(); ++It) {
    if (It->Base == Memory && It->Pages == Count) {
      Pages.erase(It);
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

// Walks the allocations in address order and emits a conventional-memory descriptor for each gap
// between them. With RAM at 0x1000 and one two-page allocation at 0x3000, the map has two free
// pages, the two allocated ones, then the rest as free. Neighbouring allocations keep separate
// descriptors.
std::vector<EFI_MEMORY_DESCRIPTOR> Firmware::MemoryMap() const {
  std::vector<PageAllocation> Sorted = Pages;
  std::sort(Sorted.begin(), Sorted.end(), [](const auto &A, const auto &B) { return A.Base < B.Base; });
  std::vector<EFI_MEMORY_DESCRIPTOR> Map;
  uint64_t At = RamBase;
  auto Add = [&](uint64_t Base, uint64_t PageCount, UINT32 Type) {
    // Touching allocations leave a gap of zero pages, which must not become a descriptor.
    if (PageCount > 0) {
      Map.push_back({Type, Base, 0, PageCount, 0});
    }
  };
  for (const auto &P : Sorted) {
    Add(At, (P.Base - At) / EFI_PAGE_SIZE, EfiConventionalMemory);
    Add(P.Base, P.Pages, P.Type);
    At = P.Base + P.Pages * EFI_PAGE_SIZE;
  }
  Add(At, (RamBase + RamSize - At) / EFI_PAGE_SIZE, EfiConventionalMemory);
  return Map;
}

EFI_STATUS Firmware::AllocatePool(EFI_MEMORY_TYPE Type, UINTN Size, VOID **Buffer) {
  if (Buffer == nullptr || (Type >= EfiMaxMemoryType && Type < 0x80000000u) || Type == EfiConventionalMemory) {
    return EFI_INVALID_PARAMETER;
  }
  // Pool blocks are 8-byte aligned; a fresh block holds leftovers, not zeros.
  VOID *Block = ::operator new(Size == 0 ? 1 : Size);
  std::memset(Block, FreshPagePattern, Size);
  // Overwrites the stale record when the host allocator hands out the address of a block freed
  // earlier.
  PoolBlocks[Block] = {Type, Size, false};
  *Buffer = Block;
  return EFI_SUCCESS;
}

EFI_STATUS Firmware::FreePool(VOID *Buffer) {
  auto It = PoolBlocks.find(Buffer);
  if (It == PoolBlocks.end() || It->second.Freed) {
    AddViolation("pool", std::string("FreePool of ") + (It == PoolBlocks.end() ? "an unknown" : "an already freed") +
                             " block at " + HexValue(reinterpret_cast<uint64_t>(Buffer)));
    return EFI_INVALID_PARAMETER;
  }
  // The record stays in PoolBlocks after release, so that a second free or a later write to the
  // block can be recognised.
  It->second.Freed = true;
  ::operator delete(Buffer);
  return EFI_SUCCESS;
}

// The whole range has to fit inside a single live block.
bool Firmware::IsLivePool(const VOID *Address, UINTN Size) const {
  auto A = reinterpret_cast<uintptr_t>(Address);
  for (const auto &[Block, Info] : PoolBlocks) {
    auto B = reinterpret_cast<uintptr_t>(Block);
    if (!Info.Freed && A >= B && A + Size <= B + Info.Size) {
      return true;
    }
  }
  return false;
}

// Only reports: callers go on with the write whatever is found here.
void Firmware::CheckFreedTarget(const VOID *Address, UINTN Size, const char *Service) {
  auto A = reinterpret_cast<uintptr_t>(Address);
  for (const auto &[Block, Info] : PoolBlocks) {
    auto B = reinterpret_cast<uintptr_t>(Block);
    // The host allocator may have reused freed memory for a block with another start address, so a
    // stale record counts only if no live block holds the range.
    if (Info.Freed && A >= B && A < B + Info.Size && !IsLivePool(Address, Size)) {
      AddViolation("pool", std::string(Service) + " on a freed pool block at " + HexValue(A));
      return;
    }
  }
  uint64_t Phys = A;
  // Addresses outside the board's RAM, such as host stack or globals, are not checked against
  // Pages.
  if (Phys >= RamBase && Phys < RamBase + RamSize) {
    bool Allocated = false;
    for (const auto &P : Pages) {
      // The range must lie within one allocation from start to end.
      Allocated |= Phys >= P.Base && Phys + Size <= P.Base + P.Pages * EFI_PAGE_SIZE;
    }
    if (!Allocated) {
      AddViolation("pages", std::string(Service) + " on memory that is not allocated, at " + HexValue(A));
    }
  }
}

VOID Firmware::SetMem(VOID *Buffer, UINTN Size, UINT8 Value) {
  CheckFreedTarget(Buffer, Size, "SetMem");
  std::memset(Buffer, Value, Size);
}

VOID Firmware::CopyMem(VOID *Destination, const VOID *Source, UINTN Length) {
  CheckFreedTarget(Destination, Length, "CopyMem");
  // memmove keeps overlapping source and destination correct, as UEFI requires of CopyMem.
  std::memmove(Destination, Source, Length);
}

}  // namespace sim
