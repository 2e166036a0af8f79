// Registry of GUID-defined-section extraction handlers: pairs a section-definition GUID with a
// get-info and a decode handler, and the Tiano handlers registered at start-up.
#pragma once

#include "driver/platform/section_extraction_handlers.h"

// Three pool tables indexed together; entries 0..HandlerCount-1 are valid, the rest all zero.
struct SectionHandlerRegistryRecord {
  UINT32 HandlerCount;
  UINT32 HandlerCapacity;  // entries each table holds: 0, 16, 32, ...
  EFI_GUID *HandlerGuids;
  SectionDecodeHandler *DecodeHandlers;
  SectionInfoHandler *InfoHandlers;
};

extern SectionHandlerRegistryRecord SectionHandlerRegistry;

// Entries added to each table per growth.
constexpr UINT32 HandlerTableGrowth = 16;

// Creates the registry and registers the Tiano handlers; called once by DriverEntry.
VOID StartSectionExtraction();

// Adds 16 entries to each table. EFI_OUT_OF_RESOURCES when a block cannot be had.
[[nodiscard]] EFI_STATUS GrowHandlerTables();

// Registers or replaces the handlers of SectionGuid; a new GUID also gets a configuration-table
// entry whose table is a pool copy of the GUID. Gives up silently when the tables cannot grow.
VOID RegisterSectionHandlers(const EFI_GUID *SectionGuid, SectionInfoHandler InfoHandler,
                             SectionDecodeHandler DecodeHandler);

struct TianoStreamUse;

// The Tiano section handlers; both return EFI_SUCCESS or EFI_INVALID_PARAMETER.
EFI_STATUS EFIAPI TianoSectionInfo(const VOID *InputSection, UINT32 *OutputBufferSize, UINT32 *ScratchBufferSize,
                                   UINT16 *SectionAttribute);
EFI_STATUS EFIAPI TianoSectionDecode(const VOID *InputSection, VOID **OutputBuffer, VOID *ScratchBuffer,
                                     UINT32 *AuthenticationStatus);

// TianoSectionDecode, reporting in Use how the section's stream was used (tiano_decompress.h);
// for callers that check a section's sizes, not a handler of the registry.
EFI_STATUS TianoSectionDecodeWithUse(const VOID *InputSection, VOID **OutputBuffer, VOID *ScratchBuffer,
                                     UINT32 *AuthenticationStatus, TianoStreamUse *Use);
