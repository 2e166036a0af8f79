// Boot-services pool helpers of the section registry: every block is EfiBootServicesData and
// every call goes through ServiceContext.BootServices.
#pragma once

#include "driver/platform/uefi_base.h"

// A block of Size bytes, or null when AllocatePool reports an error.
VOID *PoolAllocate(UINTN Size);

// A block of Size bytes holding a copy of Source, or null when the allocation fails.
VOID *PoolAllocateCopy(UINTN Size, const VOID *Source);

// A zeroed block of NewSize bytes that starts with the first min(OldSize, NewSize) bytes of
// OldBlock, which is then freed. Null when the allocation fails; OldBlock then stays as it was.
VOID *PoolReallocate(UINTN OldSize, UINTN NewSize, VOID *OldBlock);
