// Registry of GUID-defined-section extraction handlers (PI specification, volume 3:
// EFI_SECTION_GUID_DEFINED): pairs a section-definition GUID with a get-info and a decode handler,
// and the Tiano handlers registered at start-up.
#pragma once

#include "driver/platform/uefi_base.h"

// Get-info handler: output and scratch sizes a decode needs, and the section's attributes.
using SectionInfoHandler = EFI_STATUS(EFIAPI *)(const VOID *InputSection, UINT32 *OutputBufferSize,
                                                UINT32 *ScratchBufferSize, UINT16 *SectionAttribute);
// Decode handler: writes the section's contents into *OutputBuffer using ScratchBuffer.
using SectionDecodeHandler = EFI_STATUS(EFIAPI *)(const VOID *InputSection, VOID **OutputBuffer,
                                                  VOID *ScratchBuffer, UINT32 *AuthenticationStatus);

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

// {A31280AD-481E-41B6-95E8-127F4C984779}: sections holding a Tiano-compressed stream.
inline constexpr EFI_GUID TianoSectionGuid = {0xA31280AD, 0x481E, 0x41B6, {0x95, 0xE8, 0x12, 0x7F, 0x4C, 0x98, 0x47, 0x79}};

// Creates the registry and registers the Tiano handlers; called once by DriverEntry.
VOID StartSectionExtraction();

// Adds 16 entries to each table. EFI_OUT_OF_RESOURCES when a block cannot be had.
[[nodiscard]] EFI_STATUS GrowHandlerTables();

// Registers or replaces the handlers of SectionGuid; a new GUID also gets a configuration-table
// entry whose table is a pool copy of the GUID. Gives up silently when the tables cannot grow.
VOID RegisterSectionHandlers(const EFI_GUID *SectionGuid, SectionInfoHandler InfoHandler,
                             SectionDecodeHandler DecodeHandler);

// The Tiano section handlers; both return EFI_SUCCESS or EFI_INVALID_PARAMETER.
EFI_STATUS EFIAPI TianoSectionInfo(const VOID *InputSection, UINT32 *OutputBufferSize, UINT32 *ScratchBufferSize,
                                   UINT16 *SectionAttribute);
EFI_STATUS EFIAPI TianoSectionDecode(const VOID *InputSection, VOID **OutputBuffer, VOID *ScratchBuffer,
                                     UINT32 *AuthenticationStatus);
