// The optical drive descriptor: finds the first CD-ROM of the BBS table and the "ODD$" record in
// the F segment, then stores the controller kind and, on an IDE controller, the channel's I/O
// bases, the channel and drive selects and the PCI location, through the F-segment window.
#include "driver/legacy/optical_drive_descriptor.h"

#include "driver/platform/service_context.h"
#include "driver/legacy/bbs_table.h"
#include "driver/legacy/legacy_image.h"
#include "driver/legacy/legacy_services.h"
#include "driver/platform/pci_access.h"

// The record's layout, its signature and search step are platform/legacy_image_layout.h's. A
// match whose fields would run past 0xFFFFF (only 0xFFFF0 can) lies partly outside the window and
// counts as no record.

// ControllerKind values by the controller's PCI sub-class (PCI Code and ID 1.11, class 01h).
constexpr UINT8 MassStorageSubClassIde = 0x01;
constexpr UINT8 MassStorageSubClassRaid = 0x04;
constexpr UINT8 MassStorageSubClassSata = 0x06;

// PCI Local Bus 3.0, 6.2.5.1: an IDE function's four legacy-mode BARs; I/O BARs keep flags in
// bits 0 and 1.
constexpr UINT8 IdePrimaryCommandBar = 0x10;
constexpr UINT8 IdePrimaryControlBar = 0x14;
constexpr UINT8 IdeSecondaryCommandBar = 0x18;
constexpr UINT8 IdeSecondaryControlBar = 0x1C;
constexpr UINT16 IoBarAddressMask = 0xFFFC;

constexpr UINT8 DrivePositionSecondaryShift = 1;
constexpr UINT8 DrivePositionSlaveMask = 1;

// The record's address, or 0 when no 16-byte place holds a record that fits the F segment.
static UINT64 FindOpticalDriveDescriptor() {
  for (UINT64 Address = FSegmentBase; Address < FSegmentEnd; Address += OpticalDriveSearchStep) {
    if (PhysRead32(Address) == OpticalDriveSignature) {
      return Address + sizeof(OpticalDriveDescriptor) <= FSegmentEnd ? Address : 0;
    }
  }
  return 0;
}

static VOID StoreControllerKind(LegacyServicesProtocol *Services, UINT64 Record, UINT8 Kind) {
  OpenFSegment(Services);
  PhysWrite8(Record + offsetof(OpticalDriveDescriptor, ControllerKind), Kind);
  CloseFSegment(Services);
}

static VOID StoreIdeDescriptor(LegacyServicesProtocol *Services, UINT64 Record, const BBS_TABLE *Entry,
                               UINT8 Position) {
  const auto Bus = static_cast<UINT8>(Entry->Bus);
  const auto Device = static_cast<UINT8>(Entry->Device);
  const auto Function = static_cast<UINT8>(Entry->Function);
  const UINT16 PrimaryCommand = CfgRead16(Bus, Device, Function, IdePrimaryCommandBar) & IoBarAddressMask;
  const UINT16 PrimaryControl = CfgRead16(Bus, Device, Function, IdePrimaryControlBar) & IoBarAddressMask;
  const UINT16 SecondaryCommand = CfgRead16(Bus, Device, Function, IdeSecondaryCommandBar) & IoBarAddressMask;
  const UINT16 SecondaryControl = CfgRead16(Bus, Device, Function, IdeSecondaryControlBar) & IoBarAddressMask;
  const auto Location = static_cast<UINT16>((static_cast<UINT16>(Entry->Bus) * 32 + static_cast<UINT16>(Entry->Device)) * 8 +
                                            static_cast<UINT16>(Entry->Function));

  OpenFSegment(Services);
  PhysWrite8(Record + offsetof(OpticalDriveDescriptor, ControllerKind), ControllerKindIde);
  if ((Position >> DrivePositionSecondaryShift) == 0) {
    PhysWrite16(Record + offsetof(OpticalDriveDescriptor, PrimaryCommandBase), PrimaryCommand);
    PhysWrite16(Record + offsetof(OpticalDriveDescriptor, PrimaryControlBase), PrimaryControl);
  } else {
    PhysWrite16(Record + offsetof(OpticalDriveDescriptor, SecondaryCommandBase), SecondaryCommand);
    PhysWrite16(Record + offsetof(OpticalDriveDescriptor, SecondaryControlBase), SecondaryControl);
  }
  PhysWrite8(Record + offsetof(OpticalDriveDescriptor, ChannelSelect),
             static_cast<UINT8>(Position >> DrivePositionSecondaryShift));
  PhysWrite8(Record + offsetof(OpticalDriveDescriptor, DriveSelect), Position & DrivePositionSlaveMask);
  PhysWrite16(Record + offsetof(OpticalDriveDescriptor, PciLocation), Location);
  CloseFSegment(Services);
}

VOID FillOpticalDriveDescriptor(EFI_EVENT Event, VOID *Context) {
  if (!LegacyImagePresent()) {
    return;
  }
  BbsTableView Bbs;
  if (!LocateBbsTable(&Bbs)) {
    return;
  }
  LegacyServicesProtocol *Services = Bbs.Services;
  BBS_TABLE *BbsTable = Bbs.Table;
  UINT16 BbsCount = Bbs.Count;

  // Without a CD-ROM there is no controller to describe, so the record is left as it is.
  const BBS_TABLE *CdRom = nullptr;
  for (UINT16 Index = 0; Index < BbsCount; ++Index) {
    if (BbsTable[Index].DeviceType == BBS_CDROM) {
      CdRom = &BbsTable[Index];
      break;
    }
  }
  if (CdRom == nullptr) {
    return;
  }
  const UINT8 Position = GetDrivePosition(CdRom);

  const UINT64 Record = FindOpticalDriveDescriptor();
  if (Record == 0) {
    return;
  }
  switch (CdRom->SubClass) {
    case MassStorageSubClassIde:
      StoreIdeDescriptor(Services, Record, CdRom, Position);
      break;
    case MassStorageSubClassRaid:
    case MassStorageSubClassSata:
      StoreControllerKind(Services, Record, ControllerKindAhciOrRaid);
      break;
    default:
      StoreControllerKind(Services, Record, ControllerKindOther);
      break;
  }
}
