// The CD-ROM's drive position from the last node of its device path (UEFI 2.10, 10.3), with a
// walk that ends on a malformed or unterminated path.
#include "driver/platform/service_context.h"
#include "driver/legacy/optical_drive_descriptor.h"

// UEFI 2.10, 10.3.1: end nodes have type 0x7F (the top bit is reserved, so 0xFF ends too).
constexpr UINT8 DevicePathEndTypeMask = 0x7F;
constexpr UINT8 DevicePathEndType = 0x7F;
constexpr UINT16 DevicePathHeaderLength = 4;
// The walk looks at no byte beyond the path's first 64 KiB: a longer path has lost its end node, so
// a node that would run past that mark is not taken (its bytes need not exist).
constexpr UINTN DevicePathWalkLimit = 0x10000;

// UEFI 2.10, 10.3.4.1: ATAPI_DEVICE_PATH, messaging type 3, sub-type 1.
constexpr UINT8 MessagingDevicePathType = 3;
constexpr UINT8 AtapiDevicePathSubType = 1;
constexpr UINTN AtapiPrimarySecondaryOffset = 4;
constexpr UINTN AtapiSlaveMasterOffset = 5;
// A node too short to hold both bytes is not read past its own end.
constexpr UINT16 AtapiMinimumLength = 6;

// DrivePosition bits.
constexpr UINT8 DrivePositionSecondary = 1u << 1;
constexpr UINT8 DrivePositionSlave = 1u << 0;

static UINT16 NodeLength(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  return static_cast<UINT16>(Node->Length[0] | Node->Length[1] << 8);
}

const EFI_DEVICE_PATH_PROTOCOL *FindLastDevicePathNode(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  if (Path == nullptr) {
    return nullptr;
  }
  const auto *Bytes = reinterpret_cast<const UINT8 *>(Path);
  const EFI_DEVICE_PATH_PROTOCOL *Last = nullptr;
  for (UINTN Offset = 0; Offset + DevicePathHeaderLength <= DevicePathWalkLimit;) {
    const auto *Node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Bytes + Offset);
    if ((Node->Type & DevicePathEndTypeMask) == DevicePathEndType) {
      break;
    }
    UINT16 Length = NodeLength(Node);
    if (Length < DevicePathHeaderLength || Offset + Length > DevicePathWalkLimit) {
      break;
    }
    Last = Node;
    Offset += Length;
  }
  return Last;
}

UINT8 GetDrivePosition(const BBS_TABLE *Entry) {
  // IBV1 and IBV2 together hold the device's handle.
  UINT64 Handle = static_cast<UINT64>(Entry->IBV1) | static_cast<UINT64>(Entry->IBV2) << 32;
  if (Handle == 0) {
    return 0;
  }
  VOID *Interface = nullptr;
  if (EFI_ERROR(ServiceContext.BootServices->HandleProtocol(reinterpret_cast<EFI_HANDLE>(Handle),
                                                            &EfiDevicePathProtocolGuid, &Interface))) {
    return 0;
  }
  const EFI_DEVICE_PATH_PROTOCOL *Node = FindLastDevicePathNode(static_cast<EFI_DEVICE_PATH_PROTOCOL *>(Interface));
  if (Node == nullptr || Node->Type != MessagingDevicePathType || Node->SubType != AtapiDevicePathSubType ||
      NodeLength(Node) < AtapiMinimumLength) {
    return 0;
  }
  const auto *Bytes = reinterpret_cast<const UINT8 *>(Node);
  UINT8 Position = 0;
  if (Bytes[AtapiPrimarySecondaryOffset] != 0) {
    Position |= DrivePositionSecondary;
  }
  if (Bytes[AtapiSlaveMasterOffset] != 0) {
    Position |= DrivePositionSlave;
  }
  return Position;
}
