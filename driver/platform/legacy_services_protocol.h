// LegacyServicesProtocol: the platform's closed interface that opens and closes the legacy-region
// window over the F segment and takes entries out of the BBS table. Only members 4, 6 and 7 are
// called; 6 and 7 take no interface pointer.
#pragma once

#include "driver/platform/legacy_image_layout.h"
#include "driver/platform/uefi_services.h"

constexpr EFI_GUID LegacyServicesProtocolGuid = {0x8E008510, 0x9BB1, 0x457D, {0x9F, 0x70, 0x89, 0x7A, 0xBA, 0x86, 0x5D, 0xB9}};

struct LegacyServicesProtocol;

using LEGACY_SERVICES_REMOVE_BBS_ENTRY = EFI_STATUS(EFIAPI *)(LegacyServicesProtocol *This, UINT8 EntryIndex);
// The two output words are the component's own; callers never read them.
using LEGACY_SERVICES_OPEN_LEGACY_REGION = EFI_STATUS(EFIAPI *)(UINT32 RegionStart, UINT32 RegionLength,
                                                                UINT32 *Output1, UINT32 *Output2);
using LEGACY_SERVICES_CLOSE_LEGACY_REGION = EFI_STATUS(EFIAPI *)(UINT32 RegionStart, UINT32 RegionLength);

struct LegacyServicesProtocol {
  VOID *Member1;
  VOID *Member2;
  VOID *Member3;
  LEGACY_SERVICES_REMOVE_BBS_ENTRY RemoveBbsEntry;
  VOID *Member5;
  LEGACY_SERVICES_OPEN_LEGACY_REGION OpenLegacyRegion;
  LEGACY_SERVICES_CLOSE_LEGACY_REGION CloseLegacyRegion;
};
static_assert(offsetof(LegacyServicesProtocol, RemoveBbsEntry) == 3 * sizeof(VOID *));
static_assert(offsetof(LegacyServicesProtocol, OpenLegacyRegion) == 5 * sizeof(VOID *));
static_assert(offsetof(LegacyServicesProtocol, CloseLegacyRegion) == 6 * sizeof(VOID *));

// The window always spans the whole F segment.
constexpr UINT32 LegacyRegionStart = FSegmentBase;
constexpr UINT32 LegacyRegionLength = FSegmentSize;
