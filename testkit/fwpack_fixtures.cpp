#include "testkit/fwpack_fixtures.h"

#include <stdexcept>

#include "tools/fwpack/ffs_builder.h"
#include "tools/fwpack/fv_format.h"
#include "tools/fwpack/lzma_codec.h"

namespace fwpack::test {

void ResealVolumeHeader(Bytes &Image, size_t Offset) {
  size_t HeaderLength = Read16(Image, Offset + volume::HeaderLength, "header length");
  WriteLe(Image, Offset + volume::Checksum, 0, 2);
  uint16_t Sum = 0;
  for (size_t I = 0; I < HeaderLength; I += 2) {
    Sum = static_cast<uint16_t>(Sum + Read16(Image, Offset + I, "header"));
  }
  WriteLe(Image, Offset + volume::Checksum, static_cast<uint16_t>(0x10000 - Sum), 2);
}

Bytes MakeVolume(const std::vector<Bytes> &Files, size_t Length, unsigned AlignmentLog2, bool ErasesToOnes) {
  Bytes V(Length, ErasesToOnes ? 0xFF : 0x00);
  std::fill(V.begin(), V.begin() + 72, 0);
  const Guid &Fs = FileSystem2Guid();
  std::copy(GuidBytes(Fs), GuidBytes(Fs) + sizeof Fs, V.begin() + volume::FileSystemGuid);
  WriteLe(V, volume::FvLength, Length, 8);
  WriteLe(V, volume::Signature, volume::SignatureValue, 4);
  uint32_t Attributes = (0x0000FEFF & ~volume::ErasePolarity) | (AlignmentLog2 << volume::AlignmentShift);
  WriteLe(V, volume::Attributes, Attributes | (ErasesToOnes ? volume::ErasePolarity : 0), 4);
  WriteLe(V, volume::HeaderLength, 72, 2);
  V[volume::Revision] = 2;
  WriteLe(V, volume::BlockMap, Length / 8, 4);
  WriteLe(V, volume::BlockMap + 4, 8, 4);
  ResealVolumeHeader(V, 0);
  size_t At = 72;
  for (const Bytes &F : Files) {
    if (F.size() > Length - At) {
      throw std::length_error("the files do not fit the volume being made");
    }
    std::copy(F.begin(), F.end(), V.begin() + static_cast<ptrdiff_t>(At));
    At = AlignUp(At + F.size(), 8);
  }
  return V;
}

Bytes MakeRawFile(const std::string &Name, uint8_t Type, size_t Payload, bool ErasesToOnes) {
  FileSpec Spec;
  Spec.ErasesToOnes = ErasesToOnes;
  Spec.Name = *ParseGuid(Name);
  Spec.Type = Type;
  return MakeFile(Spec, MakeSection(section::TypeRaw, Bytes(Payload, 0x5A)));
}

Bytes MakeOvmfLikeImage(size_t DxeLength, size_t OuterLength, const std::function<void(Bytes &)> &ChangeDxe) {
  Bytes Dxe = MakeVolume({MakeRawFile("D6A2CB7F-6A18-4E2F-B43B-9920A733700A", file::TypeDxeCore),
                          MakeRawFile("11111111-2222-3333-4444-555555555555", file::TypeDriver)},
                         DxeLength);
  if (ChangeDxe) {
    ChangeDxe(Dxe);
  }
  Bytes Pei = MakeVolume({MakeRawFile("52C05B14-0B98-496C-BC3B-04B50211D680", file::TypePeiCore)}, 4096);
  Bytes Payload = SectionStream({MakeSection(section::TypeFirmwareVolumeImage, Pei),
                                 MakeSection(section::TypeFirmwareVolumeImage, Dxe)});
  Bytes Lzma = CompressLzma(Payload.data(), Payload.size(), LzmaProperties{});
  FileSpec Outer;
  Outer.Name = *ParseGuid("9E21FD93-9C72-4C15-8C4B-E77F1DB2D792");
  Outer.Type = file::TypeFirmwareVolumeImage;
  Bytes File = MakeFile(Outer, MakeGuidedSection(LzmaSectionGuid(), section::GuidedProcessingRequired, Lzma));
  return MakeVolume({File}, OuterLength);
}

Bytes MakeTinyDriverImage(uint16_t Subsystem, uint16_t Machine) {
  Bytes Pe(0x40 + 4 + 20 + 112, 0);
  WriteLe(Pe, 0, 0x5A4D, 2);
  WriteLe(Pe, 0x3C, 0x40, 4);
  WriteLe(Pe, 0x40, 0x00004550, 4);
  WriteLe(Pe, 0x44, Machine, 2);   // Machine
  WriteLe(Pe, 0x44 + 16, 112, 2);  // SizeOfOptionalHeader
  size_t Opt = 0x44 + 20;
  WriteLe(Pe, Opt, 0x20B, 2);
  WriteLe(Pe, Opt + 68, Subsystem, 2);
  return Pe;
}

Bytes MakeDriverFileFor(uint16_t Machine, const std::string &Name, size_t ImageBytes) {
  Bytes Image = MakeTinyDriverImage(11, Machine);
  if (Image.size() < ImageBytes) {
    Image.resize(ImageBytes, 0);
  }
  FileSpec Spec;
  Spec.Name = *ParseGuid(Name);
  Spec.Type = file::TypeDriver;
  Spec.Attributes = file::AttribChecksum;
  return MakeFile(Spec, MakeSection(section::TypePe32, Image));
}

}  // namespace fwpack::test
