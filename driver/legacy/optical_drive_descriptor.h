// Fills the legacy image's "ODD$" record from the first CD-ROM of the BBS table before each boot.
#pragma once

#include "driver/platform/legacy_bios_protocol.h"
#include "driver/platform/device_path_protocol.h"
#include "driver/platform/uefi_services.h"

// Ready-to-boot hook. Changes nothing without the "$VOR" image, either interface, a BBS table
// holding a CD-ROM, or a record that lies wholly inside the F segment.
VOID FillOpticalDriveDescriptor(EFI_EVENT Event, VOID *Context);

// The entry's DrivePosition: bit 1 secondary channel, bit 0 slave; 0 (primary master) whenever the
// entry names no handle, the handle has no device path, or the path does not end in an ATAPI node.
UINT8 GetDrivePosition(const BBS_TABLE *Entry);

// The last node before the path's first end node, or null (null path, or the first node ends it).
// A node whose Length is below 4, or that does not lie wholly within the path's first 64 KiB,
// ends the walk as an end node does, so a malformed path cannot make the walk run on.
const EFI_DEVICE_PATH_PROTOCOL *FindLastDevicePathNode(const EFI_DEVICE_PATH_PROTOCOL *Path);
