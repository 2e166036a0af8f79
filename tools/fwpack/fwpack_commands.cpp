/*
 * Carries out the three commands: build a driver's file, insert files into an image, and list an
 * input. The two that write check the output path first, then read their inputs, do the work in
 * memory and write last, so a refusal on the way leaves the output untouched. Library work runs
 * inside Refusing, which turns Refusal into the failure type of the command line tools. RunInsert
 * also parses its own result and looks up each inserted file in it before writing.
 */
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

// Runs Body with the library's refusals turned into the tools' refused-input failure.
template <typename F> auto Refusing(F Body) {
  // The return type follows Body, so callers can use the result directly. Exceptions other than
  // Refusal pass through unchanged.
  try {
    return Body();
  } catch (const Refusal &R) {
    throw cli::Refused(R.what());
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
  // The error_code form returns false instead of throwing when Depex is an expression and not a
  // path. A regular file of that name takes precedence over reading the text as an expression.
  bool DepexFile = std::filesystem::is_regular_file(Depex, Ec);
  Bytes DepexBytes = DepexFile ? cli::ReadInput(Depex, MaxDepexFileBytes) : Bytes();
  Bytes Image = cli::ReadInput(A.Driver, MaxImageBytes);
  Bytes File = Refusing([&] {
    // O.Depex is set inside the lambda, since compiling can throw Refusal, and is used again for
    // the summary line after the file is written.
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
  // The firmware counts as an input too, so the output rules know every path this command reads.
  Rules.Inputs.push_back(A.Firmware);
  cli::CheckOutput(A.Output, Rules);
  auto Image = std::make_shared<const Bytes>(cli::ReadInput(A.Firmware, MaxImageBytes));
  std::vector<Bytes> Files;
  for (const std::string &Path : A.Files) {
    Files.push_back(cli::ReadInput(Path, MaxImageBytes));
  }
  InsertReport Report;
  Bytes Out = Refusing([&] { return InsertFiles(Image, Files, Report); });
  // The result must read back with every inserted file whole, before it is written.
  try {
    ImageTree Check = ParseInput(std::make_shared<const Bytes>(Out));
    for (const Bytes &F : Files) {
      for (const FileNode &N : ParseFileList(std::make_shared<const Bytes>(F))) {
        const FileNode *Found = nullptr;
        for (const VolumeNode &V : Check.Volumes) {
          // Keeps the first match over all top-level volumes; FindLive itself goes down into
          // nested and decoded ones.
          Found = Found ? Found : FindLive(V.Files, N.Name);
        }
        // Pad files are fillers and are not looked up by name. Any other file must be live, with
        // both checksums valid.
        if (N.Type != file::TypePad && (!Found || !Found->HeaderChecksumValid || !Found->DataChecksumValid)) {
          throw Refusal("file " + FormatGuid(N.Name) + " is not whole in it");
        }
      }
    }
  } catch (const Refusal &R) {
    // The inputs were already accepted at this point, so a failure here is reported as an internal
    // error and not as refused input.
    throw cli::Failure(cli::ExitInternalError, std::string("the image written does not read back: ") + R.what());
  }
  cli::WriteOutput(A.Output, Out, Rules);
  for (const std::string &Warning : Report.Warnings) {
    std::fprintf(stderr, "fwpack: warning: %s\n", Warning.c_str());
  }
  for (const std::string &Line : Report.Rewritten) {
    std::printf("%s\n", Line.c_str());
  }
  std::printf("%s: %zu bytes (input %zu); DXE volume free space %zu -> %zu bytes\n", A.Output.c_str(), Out.size(),
              Image->size(), Report.FreeBefore, Report.FreeAfter);
  return cli::ExitOk;
}

int RunLs(const std::string &Input) {
  auto Data = std::make_shared<const Bytes>(cli::ReadInput(Input, MaxImageBytes));
  // The whole listing is built before anything is printed, so a refused input puts no partial
  // listing on stdout.
  std::string Listing = Refusing([&] { return ListImage(ParseInput(Data)); });
  std::fputs(Listing.c_str(), stdout);
  return cli::ExitOk;
}

}  // namespace fwpack
