// The points of the real boot the companion watches, beyond those the driver itself consumes:
// GUIDs from the PI specification (volume 2, 5.1.2.1: End of DXE; volume 4: DXE SMM Ready to Lock,
// which the platform installs right after signalling End of DXE); and the device-path node that
// names the firmware file an image was loaded from.
#pragma once

#include "driver/platform/device_path_protocol.h"

namespace companion {

constexpr EFI_GUID EndOfDxeEventGroupGuid = {0x02CE967A, 0xDD7E, 0x4FFC, {0x9E, 0xE7, 0x81, 0x0C, 0xF0, 0x47, 0x08, 0x80}};
constexpr EFI_GUID DxeSmmReadyToLockProtocolGuid = {0x60FF8964, 0xE906, 0x41D0, {0xAF, 0xED, 0xF2, 0x41, 0xE9, 0x74, 0xE0, 0x8E}};

// UEFI 2.10, 10.3.5.6 (a node the PI specification defines): the firmware-file node of a device path
// (MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_FILE_DP), its data the file's name.
constexpr UINT8 MediaDevicePathType = 0x04;
constexpr UINT8 MediaPiwgFwFileSubType = 0x06;

// The file name of a firmware-file device path (its first node), or null.
inline const EFI_GUID *FirmwareFileOf(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  if (Path == nullptr || Path->Type != MediaDevicePathType || Path->SubType != MediaPiwgFwFileSubType ||
      static_cast<UINTN>(Path->Length[0] | (Path->Length[1] << 8)) < sizeof(EFI_DEVICE_PATH_PROTOCOL) + sizeof(EFI_GUID)) {
    return nullptr;
  }
  return reinterpret_cast<const EFI_GUID *>(Path + 1);
}

}  // namespace companion
