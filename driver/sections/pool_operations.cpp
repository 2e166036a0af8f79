// Boot-services pool helpers of the section registry (allocate, copy, grow) and the byte
// copy and fill it uses; all pool blocks are of type EfiBootServicesData.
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
    CopyBytes(Block, Source, Size);
  }
  return Block;
}

VOID *PoolReallocate(UINTN OldSize, UINTN NewSize, VOID *OldBlock) {
  VOID *Block = PoolAllocate(NewSize);
  if (Block == nullptr) {
    return nullptr;
  }
  ZeroBytes(Block, NewSize);
  if (OldBlock != nullptr) {
    CopyBytes(Block, OldBlock, OldSize < NewSize ? OldSize : NewSize);
    (void)ServiceContext.BootServices->FreePool(OldBlock);
  }
  return Block;
}

// Copies backwards only when the source lies below the destination and the ranges overlap,
// so that no source byte is overwritten before it is read.
VOID CopyBytes(VOID *Destination, const VOID *Source, UINTN Length) {
  UINT8 *To = static_cast<UINT8 *>(Destination);
  const UINT8 *From = static_cast<const UINT8 *>(Source);
  if (From < To && To < From + Length) {
    while (Length > 0) {
      --Length;
      To[Length] = From[Length];
    }
    return;
  }
  for (UINTN I = 0; I < Length; ++I) {
    To[I] = From[I];
  }
}

VOID ZeroBytes(VOID *Buffer, UINTN Length) {
  UINT8 *Bytes = static_cast<UINT8 *>(Buffer);
  for (UINTN I = 0; I < Length; ++I) {
    Bytes[I] = 0;
  }
}
