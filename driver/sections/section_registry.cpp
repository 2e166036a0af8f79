// The section extraction registry: grows its three pool tables, registers handlers by GUID and
// installs a configuration-table entry (a pool copy of the GUID) for each GUID it adds.
#include "driver/sections/section_registry.h"

#include "driver/platform/service_context.h"
#include "driver/sections/pool_operations.h"

DRIVER_STATE SectionHandlerRegistryRecord SectionHandlerRegistry;

VOID StartSectionExtraction() {
  (void)GrowHandlerTables();
  RegisterSectionHandlers(&TianoSectionGuid, TianoSectionInfo, TianoSectionDecode);
}

// Each table is replaced by a zeroed block 16 entries larger holding the old entries. A new
// block is kept in a local until it exists, so a failing table still holds its old block.
// Failure on the empty registry (the only case start-up reaches) frees the blocks grown in this
// attempt and leaves the load-time state. Failure on a registry with entries keeps every entry:
// the tables grown so far are merely larger than HandlerCapacity says, which a later growth
// copies from correctly, since entries past HandlerCount are zero.
EFI_STATUS GrowHandlerTables() {
  SectionHandlerRegistryRecord &R = SectionHandlerRegistry;
  UINTN OldCount = R.HandlerCapacity;
  UINTN NewCount = OldCount + HandlerTableGrowth;

  VOID *Guids = PoolReallocate(OldCount * sizeof(EFI_GUID), NewCount * sizeof(EFI_GUID), R.HandlerGuids);
  if (Guids != nullptr) {
    R.HandlerGuids = static_cast<EFI_GUID *>(Guids);
    VOID *Decode = PoolReallocate(OldCount * sizeof(SectionDecodeHandler), NewCount * sizeof(SectionDecodeHandler),
                                  R.DecodeHandlers);
    if (Decode != nullptr) {
      R.DecodeHandlers = static_cast<SectionDecodeHandler *>(Decode);
      VOID *Info = PoolReallocate(OldCount * sizeof(SectionInfoHandler), NewCount * sizeof(SectionInfoHandler),
                                  R.InfoHandlers);
      if (Info != nullptr) {
        R.InfoHandlers = static_cast<SectionInfoHandler *>(Info);
        R.HandlerCapacity = static_cast<UINT32>(NewCount);
        return EFI_SUCCESS;
      }
    }
  }

  if (OldCount != 0) {
    return EFI_OUT_OF_RESOURCES;
  }
  VOID *Blocks[] = {R.HandlerGuids, R.DecodeHandlers, R.InfoHandlers};
  for (VOID *Block : Blocks) {
    if (Block != nullptr) {
      (void)ServiceContext.BootServices->FreePool(Block);
    }
  }
  R.HandlerGuids = nullptr;
  R.DecodeHandlers = nullptr;
  R.InfoHandlers = nullptr;
  R.HandlerCapacity = 0;
  R.HandlerCount = 0;
  return EFI_OUT_OF_RESOURCES;
}

VOID RegisterSectionHandlers(const EFI_GUID *SectionGuid, SectionInfoHandler InfoHandler,
                             SectionDecodeHandler DecodeHandler) {
  SectionHandlerRegistryRecord &R = SectionHandlerRegistry;
  for (UINT32 I = 0; I < R.HandlerCount; ++I) {
    if (GuidEquals(R.HandlerGuids[I], *SectionGuid)) {
      R.DecodeHandlers[I] = DecodeHandler;
      R.InfoHandlers[I] = InfoHandler;
      return;
    }
  }
  if (R.HandlerCount >= R.HandlerCapacity && GrowHandlerTables() != EFI_SUCCESS) {
    return;
  }
  UINT32 I = R.HandlerCount;
  R.HandlerCount = I + 1;
  R.HandlerGuids[I] = *SectionGuid;
  R.DecodeHandlers[I] = DecodeHandler;
  R.InfoHandlers[I] = InfoHandler;

  VOID *Copy = PoolAllocateCopy(sizeof(EFI_GUID), SectionGuid);
  if (Copy != nullptr) {
    (void)ServiceContext.BootServices->InstallConfigurationTable(SectionGuid, Copy);
  }
}
