// The legacy BIOS image's layout in the F segment, as the board's image has it: the segment, the
// image signature, the "$BV#" record, the identity record, the project name field and the "ODD$"
// descriptor record. The driver patches these places; the simulator lays out its built-in image,
// decodes its reports and checks board files with the same constants.
#pragma once

#include "driver/platform/uefi_base.h"

// The legacy F segment: 64 KiB below 1 MiB.
constexpr UINT64 FSegmentBase = 0xF0000;
constexpr UINT64 FSegmentSize = 0x10000;
constexpr UINT64 FSegmentEnd = FSegmentBase + FSegmentSize;

// Signatures are four ASCII bytes compared as one little-endian dword.
constexpr UINT32 SignatureDword(char A, char B, char C, char D) {
  return static_cast<UINT32>(static_cast<UINT8>(A)) | static_cast<UINT32>(static_cast<UINT8>(B)) << 8 |
         static_cast<UINT32>(static_cast<UINT8>(C)) << 16 | static_cast<UINT32>(static_cast<UINT8>(D)) << 24;
}

// The image signature "$VOR", which every patch tests before touching anything.
constexpr UINT64 LegacyImageSignatureAddress = 0xFE83C;
constexpr UINT32 LegacyImageSignature = SignatureDword('$', 'V', 'O', 'R');
static_assert(LegacyImageSignature == 0x524F5624);

// The "$BV#" record: its signature, its check byte and the three identifier characters.
constexpr UINT64 BvRecordSignatureAddress = 0xFE832;
constexpr UINT32 BvRecordSignature = SignatureDword('$', 'B', 'V', '#');
static_assert(BvRecordSignature == 0x23564224);
constexpr UINT64 BvRecordCheckAddress = 0xFE837;
constexpr UINT64 BvRecordIdentifierAddress = 0xFE839;
constexpr UINTN BvRecordIdentifierLength = 3;

// LegacyIdentityRecord: a 16-bit tag, then 14 bytes, right after the image signature.
constexpr UINT64 LegacyIdentityRecordAddress = 0xFE840;
constexpr UINTN LegacyIdentityRecordLength = 16;
static_assert(LegacyIdentityRecordAddress == LegacyImageSignatureAddress + 4);

// ProjectNameField: the name, its NUL and zero padding.
constexpr UINT64 ProjectNameFieldAddress = 0xFE082;
constexpr UINTN ProjectNameFieldLength = 19;

// The "ODD$" record, on a 16-byte boundary somewhere in the F segment. Only the fields the driver
// stores are named; the bytes between them are the image's own.
#pragma pack(push, 1)
struct OpticalDriveDescriptor {
  UINT32 Signature;
  UINT8 Reserved04[2];
  UINT8 ControllerKind;
  UINT8 DriveSelect;
  UINT16 PrimaryCommandBase;
  UINT16 PrimaryControlBase;
  UINT8 ChannelSelect;
  UINT8 Reserved0D;
  UINT16 PciLocation;
  UINT16 SecondaryCommandBase;
  UINT8 Reserved12[2];
  UINT16 SecondaryControlBase;
};
#pragma pack(pop)
static_assert(offsetof(OpticalDriveDescriptor, ControllerKind) == 0x06);
static_assert(offsetof(OpticalDriveDescriptor, DriveSelect) == 0x07);
static_assert(offsetof(OpticalDriveDescriptor, PrimaryCommandBase) == 0x08);
static_assert(offsetof(OpticalDriveDescriptor, PrimaryControlBase) == 0x0A);
static_assert(offsetof(OpticalDriveDescriptor, ChannelSelect) == 0x0C);
static_assert(offsetof(OpticalDriveDescriptor, PciLocation) == 0x0E);
static_assert(offsetof(OpticalDriveDescriptor, SecondaryCommandBase) == 0x10);
static_assert(offsetof(OpticalDriveDescriptor, SecondaryControlBase) == 0x14);
static_assert(sizeof(OpticalDriveDescriptor) == 0x16);

constexpr UINT32 OpticalDriveSignature = SignatureDword('O', 'D', 'D', '$');
static_assert(OpticalDriveSignature == 0x2444444F);
constexpr UINT64 OpticalDriveSearchStep = 16;

// ControllerKind values.
constexpr UINT8 ControllerKindIde = 2;
constexpr UINT8 ControllerKindOther = 3;
constexpr UINT8 ControllerKindAhciOrRaid = 5;
