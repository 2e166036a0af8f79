#include "tools/fwpack/ffs_builder.h"

#include "tools/fwpack/fv_format.h"

namespace fwpack {

namespace {

// The common header for a section of Size bytes in all (header included) with a body after it.
Bytes SectionHeader(uint8_t Type, size_t BodyAndFields, size_t &HeaderSize) {
  Bytes H;
  // A total equal to the marker must take the large form, since that value in the 3-byte field
  // announces the 32-bit size after the type. A body of 0xFFFFFA bytes still gets the short header
  // (total 0xFFFFFE); one byte more does not.
  if (section::HeaderSize + BodyAndFields < section::LargeSizeMarker) {
    HeaderSize = section::HeaderSize;
    AppendLe(H, section::HeaderSize + BodyAndFields, 3);
    H.push_back(Type);
  } else {
    HeaderSize = section::LargeHeaderSize;
    uint64_t Total = section::LargeHeaderSize + BodyAndFields;
    if (Total > UINT32_MAX) {
      throw Refusal("a section of " + std::to_string(Total) + " bytes is beyond the 4 GiB a section header holds");
    }
    AppendLe(H, section::LargeSizeMarker, 3);
    H.push_back(Type);
    AppendLe(H, Total, 4);
  }
  return H;
}

void AppendUcs2(Bytes &Out, const std::string &Text) {
  for (char16_t C : Ucs2(Text)) {
    AppendLe(Out, C, 2);
  }
  AppendLe(Out, 0, 2);
}

}  // namespace

std::u16string Ucs2(const std::string &Text) {
  std::u16string Out;
  // Read as unsigned, so that non-ASCII bytes compare as 0x80 and up even where char is signed.
  for (unsigned char C : Text) {
    if (C >= 0x80) {
      throw Refusal("names and version texts are ASCII; '" + Text + "' is not");
    }
    Out.push_back(C);
  }
  return Out;
}

Bytes MakeSection(uint8_t Type, const Bytes &Body) {
  size_t HeaderSize = 0;
  Bytes S = SectionHeader(Type, Body.size(), HeaderSize);
  S.insert(S.end(), Body.begin(), Body.end());
  return S;
}

Bytes MakeGuidedSection(const Guid &Definition, uint16_t Attributes, const Bytes &Data) {
  size_t HeaderSize = 0;
  Bytes S = SectionHeader(section::TypeGuidDefined, section::GuidedFields + Data.size(), HeaderSize);
  S.insert(S.end(), GuidBytes(Definition), GuidBytes(Definition) + sizeof Definition);
  AppendLe(S, HeaderSize + section::GuidedFields, 2);
  AppendLe(S, Attributes, 2);
  S.insert(S.end(), Data.begin(), Data.end());
  return S;
}

Bytes MakeUserInterfaceSection(const std::string &Name) {
  Bytes Body;
  AppendUcs2(Body, Name);
  return MakeSection(section::TypeUserInterface, Body);
}

Bytes MakeVersionSection(uint16_t BuildNumber, const std::string &Text) {
  Bytes Body;
  AppendLe(Body, BuildNumber, 2);
  AppendUcs2(Body, Text);
  return MakeSection(section::TypeVersion, Body);
}

Bytes SectionStream(const std::vector<Bytes> &Sections) {
  Bytes Out;
  for (const Bytes &S : Sections) {
    // Pads before a section and not after it, so the stream ends with the last section's own final
    // byte: lengths 5 and 6 give 5 + 3 + 6 = 14 bytes.
    Out.resize(AlignUp(Out.size(), section::StreamAlignment), 0);
    Out.insert(Out.end(), S.begin(), S.end());
  }
  return Out;
}

uint8_t ValidFileState(bool ErasesToOnes) {
  uint8_t State = file::StateHeaderConstruction | file::StateHeaderValid | file::StateDataValid;
  // Where erased bits read as one, a set flag is stored as zero, so the whole byte is inverted,
  // unused bits included.
  return ErasesToOnes ? static_cast<uint8_t>(~State) : State;
}

// File must already hold its complete data, since the data sum runs to the end of the vector.
// State is left out of the header sum, so it can change later without invalidating the checksum.
void SealFile(Bytes &File, size_t HeaderSize) {
  File[file::HeaderChecksum] = 0;
  File[file::DataChecksum] = 0;
  uint8_t State = File[file::State];
  File[file::State] = 0;
  // Makes the header sum to zero modulo 256: a sum of 0x30 stores 0xD0, and a sum of 0 gives
  // 0x100, which the cast turns into 0.
  File[file::HeaderChecksum] = static_cast<uint8_t>(0x100 - Sum8(File.data(), HeaderSize));
  File[file::State] = State;
  if (File[file::Attributes] & file::AttribChecksum) {
    File[file::DataChecksum] = static_cast<uint8_t>(0x100 - Sum8(File.data() + HeaderSize, File.size() - HeaderSize));
  } else {
    File[file::DataChecksum] = file::FixedChecksum;
  }
}

Bytes MakeFile(const FileSpec &Spec, const Bytes &Data) {
  bool Large = file::HeaderSize + Data.size() >= 0x1000000;
  if (Large && !Spec.AllowLarge) {
    throw Refusal("a file of " + std::to_string(file::HeaderSize + Data.size()) +
                  " bytes needs the large-file header, which this volume's file system does not have");
  }
  size_t HeaderSize = Large ? file::LargeHeaderSize : file::HeaderSize;
  Bytes F(HeaderSize, 0);
  std::copy(GuidBytes(Spec.Name), GuidBytes(Spec.Name) + sizeof Spec.Name, F.begin());
  F[file::Type] = Spec.Type;
  F[file::Attributes] = static_cast<uint8_t>((Spec.Attributes & ~file::AttribLargeFile) |
                                             (Large ? file::AttribLargeFile : 0));
  if (Large) {
    WriteLe(F, file::ExtendedSize, HeaderSize + Data.size(), 8);
  } else {
    WriteLe(F, file::Size, HeaderSize + Data.size(), 3);
  }
  F[file::State] = ValidFileState(Spec.ErasesToOnes);
  F.insert(F.end(), Data.begin(), Data.end());
  SealFile(F, HeaderSize);
  return F;
}

}  // namespace fwpack
