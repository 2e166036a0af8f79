// The legacy image's records as the report decodes them. Addresses are the segment's physical
// addresses; every read is bounded by the segment's size, so a short or odd image decodes as absent.
#include "report/legacy_image_report.h"

#include "driver/platform/legacy_image_layout.h"
#include "report/pci_report.h"

namespace report {

namespace {

// The identity stamp's places in the F segment, as the driver writes them.
constexpr UINT64 ImageSignatureAt = LegacyImageSignatureAddress;  // "$VOR"
constexpr UINT64 BvRecordAt = BvRecordSignatureAddress;           // "$BV#"
constexpr UINT64 BvCheckByteAt = BvRecordCheckAddress;            // the record's check byte
constexpr UINT64 BvIdentifierAt = BvRecordIdentifierAddress;      // three identifier characters
constexpr UINTN BvIdentifierLength = BvRecordIdentifierLength;
constexpr UINT64 IdentityRecordAt = LegacyIdentityRecordAddress;  // the 16-byte identity record
constexpr UINTN IdentityRecordLength = LegacyIdentityRecordLength;
constexpr UINT64 ProjectNameAt = ProjectNameFieldAddress;         // the project name field, NUL-padded
constexpr UINTN ProjectNameLength = ProjectNameFieldLength;

// The optical drive descriptor: signature, then the fields at their offsets in the record.
constexpr UINTN DescriptorStep = OpticalDriveSearchStep;
constexpr UINTN DescriptorSize = sizeof(OpticalDriveDescriptor);
constexpr UINTN DescriptorControllerKind = offsetof(OpticalDriveDescriptor, ControllerKind);

struct DescriptorField {
  const char *Name;
  UINTN Offset;
  UINTN Width;
  bool Address;  // an I/O base, written as an address; else a small number
  INT8 Channel;  // written only for this channel (0 primary, 1 secondary); -1 for either
};
#define DESCRIPTOR_FIELD(Name, Member, Address, Channel) \
  { Name, offsetof(OpticalDriveDescriptor, Member), sizeof(OpticalDriveDescriptor::Member), Address, Channel }
// The fields an IDE controller's record holds besides its kind: the driver writes the bases of the
// drive's channel only, so the other channel's are the image's bytes and are left out.
constexpr UINTN DescriptorChannelSelect = offsetof(OpticalDriveDescriptor, ChannelSelect);
constexpr DescriptorField IdeFields[] = {
    DESCRIPTOR_FIELD("drive_select", DriveSelect, false, -1),
    DESCRIPTOR_FIELD("channel_select", ChannelSelect, false, -1),
    DESCRIPTOR_FIELD("primary_command_base", PrimaryCommandBase, true, 0),
    DESCRIPTOR_FIELD("primary_control_base", PrimaryControlBase, true, 0),
    DESCRIPTOR_FIELD("secondary_command_base", SecondaryCommandBase, true, 1),
    DESCRIPTOR_FIELD("secondary_control_base", SecondaryControlBase, true, 1)};
#undef DESCRIPTOR_FIELD
constexpr UINTN DescriptorPciLocation = offsetof(OpticalDriveDescriptor, PciLocation);

bool Holds(const UINT8 *Bytes, UINT64 Base, UINTN Size, UINT64 At, const char *Text, UINTN Length) {
  if (At < Base || At - Base + Length > Size) {
    return false;
  }
  for (UINTN I = 0; I < Length; ++I) {
    if (Bytes[At - Base + I] != static_cast<UINT8>(Text[I])) {
      return false;
    }
  }
  return true;
}

UINT64 Little(const UINT8 *Bytes, UINTN Width) {
  UINT64 V = 0;
  for (UINTN I = 0; I < Width; ++I) {
    V |= static_cast<UINT64>(Bytes[I]) << (8 * I);
  }
  return V;
}

// Image bytes as text: printable ASCII as it is, anything else as '.', so the report stays valid.
VOID Printable(JsonWriter &J, const char *Key, const UINT8 *Bytes, UINTN Length) {
  J.BeginString(Key);
  for (UINTN I = 0; I < Length; ++I) {
    char C[2] = {Bytes[I] >= 0x20 && Bytes[I] < 0x7F ? static_cast<char>(Bytes[I]) : '.', '\0'};
    J.Append(C);
  }
  J.EndString();
}

bool Inside(UINT64 Base, UINTN Size, UINT64 At, UINTN Length) { return At >= Base && At - Base + Length <= Size; }

}  // namespace

const char *ControllerKindName(UINT8 Kind) {
  switch (Kind) {
    case ControllerKindIde: return "IDE";
    case ControllerKindOther: return "other";
    case ControllerKindAhciOrRaid: return "Serial ATA or RAID";
    default: return nullptr;
  }
}

VOID WriteLegacyIdentity(JsonWriter &J, UINT64 Base, const UINT8 *After, UINTN Size) {
  J.BeginObject("identity");
  J.Bool("image_signature", Holds(After, Base, Size, ImageSignatureAt, "$VOR", 4));
  bool Bv = Holds(After, Base, Size, BvRecordAt, "$BV#", 4) && Inside(Base, Size, BvIdentifierAt, BvIdentifierLength);
  J.Bool("bv_record", Bv);
  if (Bv) {
    Printable(J, "bv_identifier", After + (BvIdentifierAt - Base), BvIdentifierLength);
    J.Hex("bv_check_byte", After[BvCheckByteAt - Base]);
  } else {
    J.Null("bv_identifier");
    J.Null("bv_check_byte");
  }
  if (Inside(Base, Size, IdentityRecordAt, IdentityRecordLength)) {
    J.Bytes("identity_record", After + (IdentityRecordAt - Base), IdentityRecordLength);
  } else {
    J.Null("identity_record");
  }
  if (Inside(Base, Size, ProjectNameAt, ProjectNameLength)) {
    const UINT8 *Name = After + (ProjectNameAt - Base);
    UINTN Length = 0;
    while (Length < ProjectNameLength && Name[Length] != 0) {
      ++Length;
    }
    Printable(J, "project_name", Name, Length);
  } else {
    J.Null("project_name");
  }
  J.EndObject();
}

VOID WriteOpticalDriveDescriptor(JsonWriter &J, UINT64 Base, const UINT8 *Before, const UINT8 *After, UINTN Size) {
  for (UINTN Offset = 0; Offset + 4 <= Size; Offset += DescriptorStep) {
    if (!Holds(After, Base, Size, Base + Offset, "ODD$", 4)) {
      continue;
    }
    J.BeginObject("optical_drive_descriptor");
    J.Hex("address", Base + Offset);
    bool Fits = Offset + DescriptorSize <= Size;
    J.Bool("fits", Fits);
    bool Changed = false;
    for (UINTN I = 0; Fits && I < DescriptorSize; ++I) {
      Changed |= Before[Offset + I] != After[Offset + I];
    }
    J.Bool("changed", Changed);
    if (Changed) {
      const UINT8 *R = After + Offset;
      UINT8 Kind = R[DescriptorControllerKind];
      J.Number("controller_kind", Kind);
      const char *Name = ControllerKindName(Kind);
      if (Name != nullptr) {
        J.String("controller", Name);
      } else {
        J.Null("controller");
      }
      if (Kind == ControllerKindIde) {
        INT8 Channel = R[DescriptorChannelSelect] != 0 ? 1 : 0;
        for (const DescriptorField &F : IdeFields) {
          if (F.Channel >= 0 && F.Channel != Channel) {
            continue;
          }
          UINT64 V = Little(R + F.Offset, F.Width);
          if (F.Address) {
            J.Hex(F.Name, V);
          } else {
            J.Number(F.Name, V);
          }
        }
        // Bus x 256 + Device x 8 + Function, as the driver packs it.
        UINT64 L = Little(R + DescriptorPciLocation, 2);
        J.BeginString("pci_location", Notation::Location);
        AppendLocation(J, L >> 8, (L >> 3) & 0x1F, L & 7);
        J.EndString();
      }
    }
    J.EndObject();
    return;
  }
  J.Null("optical_drive_descriptor");
}

}  // namespace report
