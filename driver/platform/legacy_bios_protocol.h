// The legacy BIOS protocol of the Compatibility Support Module (Framework CSM 0.97, chapter 4) and
// its BBS table entries: only what the driver reads, with every earlier member in its true place.
#pragma once

#include "driver/platform/uefi_services.h"

#pragma pack(push, 1)
// Framework CSM 0.97, 4.2.3: one legacy boot (BBS) table entry, 69 bytes, packed.
struct BBS_TABLE {
  UINT16 BootPriority;
  UINT32 Bus;
  UINT32 Device;
  UINT32 Function;
  UINT8 Class;
  UINT8 SubClass;
  UINT16 MfgStringOffset;
  UINT16 MfgStringSegment;
  UINT16 DeviceType;
  UINT16 StatusFlags;
  UINT16 BootHandlerOffset;
  UINT16 BootHandlerSegment;
  UINT16 DescStringOffset;
  UINT16 DescStringSegment;
  UINT32 InitPerReserved;
  UINT32 AdditionalIrq13Handler;
  UINT32 AdditionalIrq18Handler;
  UINT32 AdditionalIrq19Handler;
  UINT32 AdditionalIrq40Handler;
  UINT8 AssignedDriveNumber;
  UINT32 AdditionalIrq41Handler;
  UINT32 AdditionalIrq46Handler;
  UINT32 IBV1;
  UINT32 IBV2;
};
#pragma pack(pop)
static_assert(sizeof(BBS_TABLE) == 69);
static_assert(offsetof(BBS_TABLE, Bus) == 0x02);
static_assert(offsetof(BBS_TABLE, Device) == 0x06);
static_assert(offsetof(BBS_TABLE, Function) == 0x0A);
static_assert(offsetof(BBS_TABLE, Class) == 0x0E);
static_assert(offsetof(BBS_TABLE, SubClass) == 0x0F);
static_assert(offsetof(BBS_TABLE, DeviceType) == 0x14);
static_assert(offsetof(BBS_TABLE, IBV1) == 0x3D);
static_assert(offsetof(BBS_TABLE, IBV2) == 0x41);

constexpr UINT16 BBS_CDROM = 3;

struct HDD_INFO;
struct EFI_LEGACY_BIOS_PROTOCOL;

using EFI_LEGACY_BIOS_GET_BBS_INFO = EFI_STATUS(EFIAPI *)(EFI_LEGACY_BIOS_PROTOCOL *This, UINT16 *HddCount,
                                                          HDD_INFO **HddInfo, UINT16 *BbsCount, BBS_TABLE **BbsTable);

// Framework CSM 0.97, 4.2: twelve members; the driver calls only GetBbsInfo, the seventh.
struct EFI_LEGACY_BIOS_PROTOCOL {
  VOID *Int86;
  VOID *FarCall86;
  VOID *CheckPciRom;
  VOID *InstallPciRom;
  VOID *LegacyBoot;
  VOID *UpdateKeyboardLedStatus;
  EFI_LEGACY_BIOS_GET_BBS_INFO GetBbsInfo;
  VOID *ShadowAllLegacyOproms;
  VOID *PrepareToBootEfi;
  VOID *GetLegacyRegion;
  VOID *CopyLegacyRegion;
  VOID *BootUnconventionalDevice;
};
static_assert(offsetof(EFI_LEGACY_BIOS_PROTOCOL, GetBbsInfo) == 0x30);
static_assert(sizeof(EFI_LEGACY_BIOS_PROTOCOL) == 0x60);

constexpr EFI_GUID EfiLegacyBiosProtocolGuid = {0xDB9A1E3D, 0x45CB, 0x4ABB, {0x85, 0x3B, 0xE5, 0x38, 0x7F, 0xDB, 0x2E, 0x2D}};
