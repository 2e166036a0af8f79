/*
 * Turns the raw bytes of a PE32+ image into one flat record of header fields and section headers.
 * Parsing walks forward: the DOS header gives the PE signature's offset, the COFF header after it
 * gives the optional header's size, and that size places the section table. A stage's range is
 * checked before its fields are read, and a failed check sets Error and returns nothing.
 */
#include "tools/pe_image/pe_image.h"

#include <cstring>

namespace pe {

namespace {

// Every read is checked against the image's size; a short or damaged image is refused.
class Bytes {
 public:
  explicit Bytes(const std::vector<uint8_t> &Image) : Image(Image) {}
  // Offset is compared first so that the subtraction cannot wrap. With 100 bytes, Offset 96 and
  // Size 8, 4 bytes remain and the answer is false.
  bool Has(uint64_t Offset, uint64_t Size) const { return Offset <= Image.size() && Image.size() - Offset >= Size; }
  // Makes no check itself, so a Has covering these bytes must come first. Copying also permits
  // unaligned offsets.
  template <typename T> T At(uint64_t Offset) const {
    T Value{};
    std::memcpy(&Value, Image.data() + Offset, sizeof(T));
    return Value;
  }

 private:
  const std::vector<uint8_t> &Image;
};

constexpr uint32_t DosLfanewOffset = 0x3C;
constexpr uint32_t PeSignature = 0x00004550;  // "PE\0\0"
constexpr uint32_t CoffHeaderSize = 20;
constexpr uint16_t Pe32PlusMagic = 0x20B;
// Offsets within the PE32+ optional header.
constexpr uint32_t OptEntryPoint = 16, OptImageBase = 24, OptSizeOfImage = 56, OptSubsystem = 68,
                   OptNumberOfRvaAndSizes = 108, OptDataDirectories = 112;

}  // namespace

std::optional<ImageHeaders> ReadImageHeaders(const std::vector<uint8_t> &Image, std::string &Error) {
  Bytes B(Image);
  if (!B.Has(0, 64) || B.At<uint16_t>(0) != 0x5A4D) {
    Error = "no MZ header";
    return std::nullopt;
  }
  uint32_t Pe = B.At<uint32_t>(DosLfanewOffset);
  if (!B.Has(Pe, 4 + CoffHeaderSize) || B.At<uint32_t>(Pe) != PeSignature) {
    Error = "no PE signature";
    return std::nullopt;
  }
  ImageHeaders H;
  uint32_t Coff = Pe + 4;
  H.Machine = B.At<uint16_t>(Coff);
  uint16_t SectionCount = B.At<uint16_t>(Coff + 2);
  uint16_t OptionalSize = B.At<uint16_t>(Coff + 16);
  uint32_t Opt = Coff + CoffHeaderSize;
  if (!B.Has(Opt, OptionalSize) || OptionalSize < OptDataDirectories) {
    Error = "optional header truncated";
    return std::nullopt;
  }
  H.OptionalMagic = B.At<uint16_t>(Opt);
  if (H.OptionalMagic != Pe32PlusMagic) {
    Error = "not PE32+";
    return std::nullopt;
  }
  H.AddressOfEntryPoint = B.At<uint32_t>(Opt + OptEntryPoint);
  H.ImageBase = B.At<uint64_t>(Opt + OptImageBase);
  H.SizeOfImage = B.At<uint32_t>(Opt + OptSizeOfImage);
  H.Subsystem = B.At<uint16_t>(Opt + OptSubsystem);
  uint32_t Directories = B.At<uint32_t>(Opt + OptNumberOfRvaAndSizes);
  // A directory absent from the count or from the optional header reads as size 0. Index 5 has its
  // entry at Opt + 152 and its size at Opt + 156.
  auto DirectorySize = [&](uint32_t Index) -> uint32_t {
    uint32_t At = Opt + OptDataDirectories + 8 * Index;
    return Index < Directories && At + 8 <= Opt + OptionalSize ? B.At<uint32_t>(At + 4) : 0;
  };
  H.ImportTableSize = DirectorySize(1);
  H.BaseRelocationSize = DirectorySize(5);
  uint32_t Table = Opt + OptionalSize;
  if (!B.Has(Table, 40ull * SectionCount)) {
    Error = "section table truncated";
    return std::nullopt;
  }
  for (uint16_t I = 0; I < SectionCount; ++I) {
    uint32_t S = Table + 40u * I;
    SectionHeader Section;
    // The ninth byte stays zero and ends a name that fills all 8.
    char Name[9] = {};
    std::memcpy(Name, Image.data() + S, 8);
    Section.Name = Name;
    Section.VirtualSize = B.At<uint32_t>(S + 8);
    Section.VirtualAddress = B.At<uint32_t>(S + 12);
    Section.Characteristics = B.At<uint32_t>(S + 36);
    H.Sections.push_back(Section);
  }
  return H;
}

}  // namespace pe
