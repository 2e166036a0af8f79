/*
 * Assembles a driver's firmware file from its PE image. The image headers and the dependency
 * expression are checked before anything is built. The sections are then made, the first two
 * optionally compressed into one wrapping section, and the joined stream goes to MakeFile for the
 * header and checksums.
 */
#include "tools/fwpack/driver_file.h"

#include "tools/fwpack/depex.h"
#include "tools/fwpack/ffs_builder.h"
#include "tools/fwpack/fv_format.h"
#include "tools/fwpack/lzma_codec.h"
#include "tools/pe_image/pe_image.h"
#include "tools/tiano_encoder/tiano_encoder.h"

namespace fwpack {

Bytes BuildDriverFile(const Bytes &PeImage, const DriverFileOptions &Options) {
  std::string Error;
  auto Headers = pe::ReadImageHeaders(PeImage, Error);
  if (!Headers) {
    throw Refusal("the driver is not a PE32+ image: " + Error);
  }
  if (Headers->Machine != 0x8664) {
    throw Refusal("the driver is not an x86-64 image (machine " + Hex(Headers->Machine) + ")");
  }
  if (Headers->Subsystem != 11 && Headers->Subsystem != 12) {
    throw Refusal("the image's subsystem is " + std::to_string(Headers->Subsystem) +
                  ", not a boot-service (11) or runtime (12) driver");
  }
  (void)DescribeDepex(Options.Depex.data(), Options.Depex.size());  // refuses a malformed one
  std::vector<Bytes> Payload = {MakeSection(section::TypeDxeDepex, Options.Depex),
                                MakeSection(section::TypePe32, PeImage)};
  std::vector<Bytes> Sections;
  if (Options.Compress == Compression::None) {
    Sections = Payload;
  } else {
    // Padding here counts from the start of this inner stream, so the sections are aligned
    // relative to the decoded data, wherever the wrapping section ends up in the file.
    Bytes Stream = SectionStream(Payload);
    if (Options.Compress == Compression::Lzma) {
      Sections.push_back(MakeGuidedSection(LzmaSectionGuid(), section::GuidedProcessingRequired,
                                           CompressLzma(Stream.data(), Stream.size(), LzmaProperties{})));
    } else {
      Sections.push_back(MakeGuidedSection(TianoSectionGuid(), section::GuidedProcessingRequired,
                                           tiano::CompressTiano(Stream.data(), Stream.size())));
    }
  }
  Sections.push_back(MakeUserInterfaceSection(Options.UserInterfaceName));
  Sections.push_back(MakeVersionSection(Options.BuildNumber, Options.VersionText));
  FileSpec Spec;
  Spec.Name = Options.Name;
  Spec.Type = file::TypeDriver;
  // AttribChecksum makes SealFile sum the file's data; without it a fixed value would be stored.
  Spec.Attributes = static_cast<uint8_t>(AlignmentAttributes(Options.DataAlignment) | file::AttribChecksum);
  Spec.ErasesToOnes = Options.ErasesToOnes;
  // Section offsets are aligned relative to the start of the file's data, not its header.
  return MakeFile(Spec, SectionStream(Sections));
}

}  // namespace fwpack
