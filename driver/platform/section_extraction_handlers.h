// GUID-defined-section extraction handlers (PI 1.8, volume 3: EFI_SECTION_GUID_DEFINED): the pair
// of handlers registered for a section-definition GUID, and the GUID of Tiano-compressed sections.
#pragma once

#include "driver/platform/uefi_base.h"

// Get-info handler: output and scratch sizes a decode needs, and the section's attributes.
using SectionInfoHandler = EFI_STATUS(EFIAPI *)(const VOID *InputSection, UINT32 *OutputBufferSize,
                                                UINT32 *ScratchBufferSize, UINT16 *SectionAttribute);
// Decode handler: writes the section's contents into *OutputBuffer using ScratchBuffer.
using SectionDecodeHandler = EFI_STATUS(EFIAPI *)(const VOID *InputSection, VOID **OutputBuffer,
                                                  VOID *ScratchBuffer, UINT32 *AuthenticationStatus);

// {A31280AD-481E-41B6-95E8-127F4C984779}: sections holding a Tiano-compressed stream.
constexpr EFI_GUID TianoSectionGuid = {0xA31280AD, 0x481E, 0x41B6, {0x95, 0xE8, 0x12, 0x7F, 0x4C, 0x98, 0x47, 0x79}};
