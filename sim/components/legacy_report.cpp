#include "sim/components/legacy_report.h"

#include <cstring>
#include <string>

#include "driver/platform/legacy_image_layout.h"
#include "sim/efi_names.h"
#include "sim/machine/pci_bus.h"

namespace sim {

using nlohmann::json;

namespace {

constexpr uint32_t Base = FSegmentBase;
constexpr uint32_t Size = FSegmentSize;
// An F-segment address as an index into a 64 KiB image of the segment.
constexpr uint32_t At(uint64_t Address) { return static_cast<uint32_t>(Address - FSegmentBase); }

uint32_t Le(const uint8_t *F, uint64_t Address, unsigned Bytes) {
  uint32_t V = 0;
  for (unsigned I = 0; I < Bytes; ++I) {
    V |= uint32_t{F[Address - Base + I]} << (8 * I);
  }
  return V;
}

struct Field {
  const char *Name;
  uint32_t Offset;
  unsigned Bytes;
};
// The descriptor's fields as the driver writes them.
#define DESCRIPTOR_FIELD(Name, Member) \
  { Name, offsetof(OpticalDriveDescriptor, Member), sizeof(OpticalDriveDescriptor::Member) }
constexpr Field DescriptorFields[] = {
    DESCRIPTOR_FIELD("controller_kind", ControllerKind),
    DESCRIPTOR_FIELD("drive_select", DriveSelect),
    DESCRIPTOR_FIELD("primary_command_base", PrimaryCommandBase),
    DESCRIPTOR_FIELD("primary_control_base", PrimaryControlBase),
    DESCRIPTOR_FIELD("channel_select", ChannelSelect),
    DESCRIPTOR_FIELD("pci_location", PciLocation),
    DESCRIPTOR_FIELD("secondary_command_base", SecondaryCommandBase),
    DESCRIPTOR_FIELD("secondary_control_base", SecondaryControlBase)};
#undef DESCRIPTOR_FIELD
constexpr uint32_t DescriptorSize = sizeof(OpticalDriveDescriptor);

// Image bytes as text: printable ASCII as it is, anything else as '.', so the report stays UTF-8.
std::string Printable(const uint8_t *Bytes, size_t Size) {
  std::string Out;
  for (size_t I = 0; I < Size; ++I) Out += Bytes[I] >= 0x20 && Bytes[I] < 0x7F ? static_cast<char>(Bytes[I]) : '.';
  return Out;
}

const char *KindName(uint32_t Kind) {
  switch (Kind) {
    case ControllerKindIde: return "IDE";
    case ControllerKindOther: return "other";
    case ControllerKindAhciOrRaid: return "Serial ATA or RAID";
    default: return "unknown";
  }
}

}  // namespace

// Groups neighbouring differing bytes into one run. If 00 11 22 33 becomes 00 AA BB 33, the result
// is a single run at 0xF0001 with two bytes on each side. A byte rewritten with its old value does
// not show and splits a run.
json FSegmentChanges(const uint8_t *Before, const uint8_t *After) {
  json Runs = json::array();
  for (uint32_t I = 0; I < Size;) {
    if (Before[I] == After[I]) {
      ++I;
      continue;
    }
    uint32_t End = I;
    while (End < Size && Before[End] != After[End]) ++End;
    Runs.push_back({{"address", HexValue(Base + I)}, {"before", Hex(Before + I, End - I)}, {"after", Hex(After + I, End - I)}});
    I = End;
  }
  return Runs;
}

json DecodeLegacyIdentity(const uint8_t *F) {
  json Out;
  Out["image_signature"] = Le(F, LegacyImageSignatureAddress, 4) == LegacyImageSignature;
  Out["bv_record"] = Le(F, BvRecordSignatureAddress, 4) == BvRecordSignature;
  Out["bv_identifier"] = Printable(F + At(BvRecordIdentifierAddress), BvRecordIdentifierLength);
  Out["bv_check_byte"] = HexValue(F[At(BvRecordCheckAddress)]);
  Out["identity_record"] = Hex(F + At(LegacyIdentityRecordAddress), LegacyIdentityRecordLength);
  Out["identity_tag"] = HexValue(Le(F, LegacyIdentityRecordAddress, 2));
  const uint8_t *Name = F + At(ProjectNameFieldAddress);
  size_t NameLength = 0;
  while (NameLength < ProjectNameFieldLength && Name[NameLength] != 0) ++NameLength;
  Out["project_name"] = Printable(Name, NameLength);
  Out["project_name_field"] = Hex(Name, ProjectNameFieldLength);
  return Out;
}

json DecodeOpticalDriveDescriptor(const uint8_t *Before, const uint8_t *After) {
  for (uint32_t Offset = 0; Offset < Size; Offset += 16) {
    if (Le(After, Base + Offset, 4) != OpticalDriveSignature) continue;
    json Out = {{"found", true}, {"address", HexValue(Base + Offset)}, {"fits", Offset + DescriptorSize <= Size}};
    if (Offset + DescriptorSize > Size) return Out;
    json Fields, Changed = json::array();
    for (const Field &D : DescriptorFields) {
      uint32_t Value = Le(After, Base + Offset + D.Offset, D.Bytes);
      Fields[D.Name] = HexValue(Value);
      if (std::memcmp(Before + Offset + D.Offset, After + Offset + D.Offset, D.Bytes) != 0) Changed.push_back(D.Name);
    }
    uint32_t Kind = Le(After, Base + Offset + offsetof(OpticalDriveDescriptor, ControllerKind), 1);
    uint32_t Location = Le(After, Base + Offset + offsetof(OpticalDriveDescriptor, PciLocation), 2);
    Out["fields"] = Fields;
    Out["changed_fields"] = Changed;
    Out["controller"] = KindName(Kind);
    Out["pci_location_decoded"] = FormatLocation({static_cast<uint8_t>(Location >> 8),
                                                  static_cast<uint8_t>((Location >> 3) & 0x1F),
                                                  static_cast<uint8_t>(Location & 7)});
    return Out;
  }
  return {{"found", false}};
}

void RenderLegacyText(const json &R, std::ostream &Out) {
  const json &F = R["fsegment"];
  Out << "\nLegacy F segment (image " << F["image"].get<std::string>() << "): ";
  if (F["changes"].empty()) {
    Out << "unchanged\n";
  } else {
    Out << F["changes"].size() << " changed run(s)\n";
    for (const auto &C : F["changes"]) {
      Out << "  " << C["address"].get<std::string>() << "  - " << C["before"].get<std::string>() << "\n"
          << std::string(2 + C["address"].get<std::string>().size(), ' ') << "  + " << C["after"].get<std::string>()
          << "\n";
    }
  }
  if (F["window_open_at_end"].get<bool>()) Out << "  the window is still open at the end of the boot\n";
  const json &I = R["legacy_identity"];
  Out << "\nLegacy identity: image signature " << (I["image_signature"].get<bool>() ? "$VOR" : "absent");
  if (I["bv_record"].get<bool>()) {
    Out << "; $BV# identifier \"" << I["bv_identifier"].get<std::string>() << "\", check byte "
        << I["bv_check_byte"].get<std::string>();
  }
  Out << "\n  identity record at " << HexValue(LegacyIdentityRecordAddress) << ": "
      << I["identity_record"].get<std::string>() << "\n  project name at " << HexValue(ProjectNameFieldAddress) << ": \""
      << I["project_name"].get<std::string>() << "\" (" << I["project_name_field"].get<std::string>() << ")\n";
  const json &D = R["optical_drive_descriptor"];
  Out << "\nOptical drive descriptor: ";
  if (!D["found"].get<bool>()) {
    Out << "no \"ODD$\" record\n";
  } else if (!D["fits"].get<bool>()) {
    Out << "\"ODD$\" at " << D["address"].get<std::string>() << " runs past the F segment\n";
  } else {
    Out << "\"ODD$\" at " << D["address"].get<std::string>() << ", controller " << D["controller"].get<std::string>()
        << ", PCI location " << D["pci_location_decoded"].get<std::string>() << "\n";
    for (const auto &[Name, Value] : D["fields"].items()) {
      bool Changed = false;
      for (const auto &C : D["changed_fields"]) Changed |= C.get<std::string>() == Name;
      Out << "  " << Name << " = " << Value.get<std::string>() << (Changed ? " (written)" : "") << "\n";
    }
  }
  const json &B = R["bbs_removals"];
  Out << "\nBBS entries removed (" << B["mode"].get<std::string>() << "): ";
  if (B["calls"].empty()) Out << "none";
  Out << "\n";
  for (const auto &C : R["areas"]["legacy"]["removals"]) {
    Out << "  RemoveBbsEntry(" << C["index"] << ") -> " << C["status"].get<std::string>();
    if (C.contains("entry")) {
      Out << ": " << C["entry"].get<std::string>();
    }
    Out << "\n";
  }
  Out << "  placeholders left in place at index 256 or above: " << B["placeholders_left_at_index_256_or_above"] << "\n";
}

}  // namespace sim
