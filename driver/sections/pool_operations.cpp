// Boot-services pool helpers of the section registry (allocate, copy, grow); all pool blocks are
// of type EfiBootServicesData. Copies and fills go through memcpy and memset, which the image
// provides itself (platform/efi/runtime_support.cpp); no two ranges here overlap.
#include "driver/sections/pool_operations.h"

#include "driver/platform/service_context.h"

VOID *PoolAllocate(UINTN Size) {
  VOID *Block = nullptr;
  EFI_STATUS Status = ServiceContext.BootServices->AllocatePool(EfiBootServicesData, Size, &Block);
  if (EFI_ERROR(Status)) {
    return nullptr;
  }
  return Block;
}

VOID *PoolAllocateCopy(UINTN Size, const VOID *Source) {
  VOID *Block = PoolAllocate(Size);
  if (Block != nullptr) {
    __builtin_memcpy(Block, Source, Size);
  }
  return Block;
}

VOID *PoolReallocate(UINTN OldSize, UINTN NewSize, VOID *OldBlock) {
  VOID *Block = PoolAllocate(NewSize);
  if (Block == nullptr) {
    return nullptr;
  }
  __builtin_memset(Block, 0, NewSize);
  if (OldBlock != nullptr) {
    __builtin_memcpy(Block, OldBlock, OldSize < NewSize ? OldSize : NewSize);
    (void)ServiceContext.BootServices->FreePool(OldBlock);
  }
  return Block;
}
