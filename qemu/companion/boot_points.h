// The points of the real boot the companion watches, beyond those the driver itself consumes:
// GUIDs from the PI specification (volume 2, 5.1.2.1: End of DXE; volume 4: DXE SMM Ready to Lock,
// which the platform installs right after signalling End of DXE).
#pragma once

#include "driver/platform/uefi_base.h"

namespace companion {

constexpr EFI_GUID EndOfDxeEventGroupGuid = {0x02CE967A, 0xDD7E, 0x4FFC, {0x9E, 0xE7, 0x81, 0x0C, 0xF0, 0x47, 0x08, 0x80}};
constexpr EFI_GUID DxeSmmReadyToLockProtocolGuid = {0x60FF8964, 0xE906, 0x41D0, {0xAF, 0xED, 0xF2, 0x41, 0xE9, 0x74, 0xE0, 0x8E}};

// PI 1.9 volume 3, 3.2.7.1 / UEFI 2.10, 10.3.5.6: the firmware-file node of a device path
// (MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_FILE_DP), its data the file's name.
constexpr UINT8 MediaDevicePathType = 0x04;
constexpr UINT8 MediaPiwgFwFileSubType = 0x06;
constexpr UINT8 EndDevicePathType = 0x7F;

}  // namespace companion
