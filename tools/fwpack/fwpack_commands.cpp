#include "tools/fwpack/fwpack_commands.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "tools/cli/failure.h"
#include "tools/fwpack/depex.h"
#include "tools/fwpack/driver_file.h"
#include "tools/fwpack/fv_format.h"
#include "tools/fwpack/image_listing.h"
#include "tools/fwpack/volume_insert.h"

namespace fwpack {

namespace {

// Size caps handed to cli::ReadInput. 256u << 20 is 268435456, which still fits the unsigned int
// it is computed in.
constexpr uint64_t MaxImageBytes = 256u << 20;   // a flash image or a firmware file
constexpr uint64_t MaxDepexFileBytes = 64u << 10;

// Runs Body with the library's refusals turned into the tools' refused-input failure, naming
// the file refused.
template <typename F> auto Refusing(const std::string &Path, F Body) {
  try {
    return Body();
  } catch (const Refusal &R) {
    throw cli::Refused(Path + ": " + R.what());
  }
}

// Declared ahead because the two overloads call each other: files hold sections, and sections hold
// volumes with more files.
const FileNode *FindLive(const std::vector<FileNode> &Files, const Guid &Name);

// Depth first, volumes before child sections. The pointer returned points into the tree passed in,
// so it is good only while that tree lives and is not changed.
const FileNode *FindLive(const std::vector<SectionNode> &Sections, const Guid &Name) {
  for (const SectionNode &S : Sections) {
    for (const VolumeNode &V : S.Volumes) {
      if (const FileNode *F = FindLive(V.Files, Name)) {
        return F;
      }
    }
    if (const FileNode *F = FindLive(S.Children, Name)) {
      return F;
    }
  }
  return nullptr;
}

const FileNode *FindLive(const std::vector<FileNode> &Files, const Guid &Name) {
  for (const FileNode &F : Files) {
    // A dead file with the same name is passed over, so an older deleted copy cannot hide the live
    // one. The parser leaves the sections of dead files empty, so the descent below finds nothing
    // in them.
    if (F.Name == Name && F.Live()) {
      return &F;
    }
    if (const FileNode *Inner = FindLive(F.Sections, Name)) {
      return Inner;
    }
  }
  return nullptr;
}

}  // namespace

int RunFfs(const FfsArguments &A) {
  cli::OutputRules Rules;
  Rules.Force = A.Force;
  Rules.Inputs = {A.Driver};
  cli::CheckOutput(A.Output, Rules);
  DriverFileOptions O;
  O.UserInterfaceName = A.Name.value_or(std::filesystem::path(A.Driver).stem().string());
  if (A.Guid) {
    auto G = ParseGuid(*A.Guid);
    if (!G) {
      throw cli::Failure(cli::ExitUsage, "--guid takes a GUID in registry form, not '" + *A.Guid + "'");
    }
    O.Name = *G;
  } else {
    O.Name = GuidFromName(O.UserInterfaceName);
  }
  std::string Depex = A.Depex.value_or(DefaultDriverDepex);
  std::error_code Ec;
  bool DepexFile = std::filesystem::is_regular_file(Depex, Ec);
  Bytes DepexBytes = DepexFile ? cli::ReadInput(Depex, MaxDepexFileBytes) : Bytes();
  Bytes Image = cli::ReadInput(A.Driver, MaxImageBytes);
  Bytes File = Refusing(A.Driver, [&] {
    O.Depex = DepexFile ? DepexBytes : CompileDepex(Depex);
    O.Compress = A.Compress == "lzma"    ? Compression::Lzma
                 : A.Compress == "tiano" ? Compression::Tiano
                                         : Compression::None;
    O.VersionText = A.VersionText;
    O.DataAlignment = static_cast<uint32_t>(A.Align);
    return BuildDriverFile(Image, O);
  });
  cli::WriteOutput(A.Output, File, Rules);
  std::printf("%s: DRIVER {%s} \"%s\", %zu bytes, depex %s\n", A.Output.c_str(), FormatGuid(O.Name).c_str(),
              O.UserInterfaceName.c_str(), File.size(), DescribeDepex(O.Depex.data(), O.Depex.size()).c_str());
  return cli::ExitOk;
}

int RunInsert(const InsertArguments &A) {
  cli::OutputRules Rules;
  Rules.Force = A.Force;
  Rules.Inputs = A.Files;
  Rules.Inputs.push_back(A.Firmware);
  // The same file twice (by any of its names) is a slip of the command line, not a name clash.
  for (size_t I = 0; I < A.Files.size(); ++I) {
    for (size_t J = 0; J < I; ++J) {
      std::error_code Ec;
      if (A.Files[I] == A.Files[J] || std::filesystem::equivalent(A.Files[I], A.Files[J], Ec)) {
        throw cli::Refused(A.Files[I] + ": given twice on the command line");
      }
    }
  }
  cli::CheckOutput(A.Output, Rules);
  auto Image = std::make_shared<const Bytes>(cli::ReadInput(A.Firmware, MaxImageBytes));
  std::vector<Bytes> Files;
  std::vector<std::pair<Guid, std::string>> Names;  // each file's name and the path it came from
  for (const std::string &Path : A.Files) {
    Files.push_back(cli::ReadInput(Path, MaxImageBytes));
    // Each file on its own first, so that a refusal names it.
    for (const FileNode &N :
         Refusing(Path, [&] { return InsertableFiles(std::make_shared<const Bytes>(Files.back())); })) {
      for (const auto &[Name, From] : Names) {
        if (Name == N.Name) {
          throw cli::Refused(Path + ": file " + FormatGuid(N.Name) + " is in " + From + " too");
        }
      }
      Names.emplace_back(N.Name, Path);
    }
  }
  InsertReport Report;
  InsertOptions Options;
  Options.KeepDamaged = A.KeepDamaged;
  Options.Grow = A.Grow;
  Bytes Out = Refusing(A.Firmware, [&] { return InsertFiles(Image, Files, Report, ParseLimits{}, Options); });
  // The result must read back with every inserted file whole, before it is written.
  try {
    ImageTree Check = ParseInput(std::make_shared<const Bytes>(Out));
    for (const Bytes &F : Files) {
      for (const FileNode &N : ParseFileList(std::make_shared<const Bytes>(F))) {
        const FileNode *Found = nullptr;
        for (const VolumeNode &V : Check.Volumes) {
          Found = Found ? Found : FindLive(V.Files, N.Name);
        }
        if (N.Type != file::TypePad && (!Found || !Found->HeaderChecksumValid || !Found->DataChecksumValid)) {
          throw Refusal("file " + FormatGuid(N.Name) + " is not whole in it");
        }
      }
    }
  } catch (const Refusal &R) {
    throw cli::Failure(cli::ExitInternalError, std::string("the image written does not read back: ") + R.what());
  }
  cli::WriteOutput(A.Output, Out, Rules);
  for (const std::string &Warning : Report.Warnings) {
    std::fprintf(stderr, "fwpack: warning: %s\n", Warning.c_str());
  }
  for (const std::string &Line : Report.Rewritten) {
    std::printf("%s\n", Line.c_str());
  }
  std::string Grown = Report.LengthAfter != Report.LengthBefore
                          ? ", grown from " + std::to_string(Report.LengthBefore) + " to " +
                                std::to_string(Report.LengthAfter) + " bytes"
                          : "";
  std::printf("%s: %zu bytes written; the DXE volume (%s)%s: %zu -> %zu bytes free\n", A.Output.c_str(), Out.size(),
              Report.TargetVolume.c_str(), Grown.c_str(), Report.FreeBefore, Report.FreeAfter);
  return cli::ExitOk;
}

int RunLs(const LsArguments &A) {
  auto Data = std::make_shared<const Bytes>(cli::ReadInput(A.Input, MaxImageBytes));
  ListingOptions Options;
  Options.Sections = A.Sections;
  std::string Listing = Refusing(A.Input, [&] { return ListImage(ParseInput(Data), Options); });
  std::fputs(Listing.c_str(), stdout);
  return cli::ExitOk;
}

}  // namespace fwpack
