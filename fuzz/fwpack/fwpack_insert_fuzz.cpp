// Any bytes as the firmware image a fixed driver file is inserted into, growth allowed and damaged
// volumes kept: refused, or an image of the same size that reads back with the file in it,
// checksums valid.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "testkit/fwpack_fixtures.h"
#include "tools/fwpack/depex.h"
#include "tools/fwpack/driver_file.h"
#include "tools/fwpack/image_tree.h"
#include "tools/fwpack/volume_insert.h"

namespace {

// Builds one small driver file, inserts it into the input with InsertFiles, then parses the result
// again and searches its volumes for that file. A Refusal during insertion ends the run normally,
// since most random input is no usable image. The two Holds overloads call each other to walk
// files, sections and nested volumes, so this one is declared ahead of its definition.
bool Holds(const std::vector<fwpack::FileNode> &Files, const fwpack::Guid &Name);

bool Holds(const std::vector<fwpack::SectionNode> &Sections, const fwpack::Guid &Name) {
  for (const fwpack::SectionNode &S : Sections) {
    for (const fwpack::VolumeNode &V : S.Volumes) {
      if (Holds(V.Files, Name)) return true;
    }
    if (Holds(S.Children, Name)) return true;
  }
  return false;
}

bool Holds(const std::vector<fwpack::FileNode> &Files, const fwpack::Guid &Name) {
  for (const fwpack::FileNode &F : Files) {
    // A deleted or damaged copy does not end the search: the walk goes on into its sections and
    // then to the next file.
    if (F.Name == Name && F.Live() && F.HeaderChecksumValid && F.DataChecksumValid) return true;
    if (Holds(F.Sections, Name)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  static const fwpack::Bytes Driver = [] {
    fwpack::DriverFileOptions O;
    O.Name = fwpack::GuidFromName("fuzz");
    O.UserInterfaceName = "fuzz";
    O.Depex = fwpack::CompileDepex(fwpack::DefaultDriverDepex);
    return fwpack::BuildDriverFile(fwpack::test::MakeTinyDriverImage(), O);
  }();
  fwpack::ParseLimits Limits;
  Limits.MaxDecodedBytes = 32u << 20;
  Limits.MaxNodes = 100000;
  fwpack::Bytes Out;
  try {
    fwpack::InsertReport Report;
    fwpack::InsertOptions Options;  // every path: growth and damaged volumes kept
    Options.Grow = true;
    Options.KeepDamaged = true;
    Out = fwpack::InsertFiles(std::make_shared<const fwpack::Bytes>(Data, Data + Size), {Driver}, Report, Limits,
                              Options);
  } catch (const fwpack::Refusal &) {
    return 0;
  }
  fwpack::ImageTree T = fwpack::ParseInput(std::make_shared<const fwpack::Bytes>(Out), Limits);
  bool Found = false;
  for (const fwpack::VolumeNode &V : T.Volumes) {
    Found = Found || Holds(V.Files, fwpack::GuidFromName("fuzz"));
  }
  if (!Found || Out.size() != Size) {
    std::abort();
  }
  return 0;
}
