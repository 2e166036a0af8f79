// fwpack: make a DXE driver's firmware file, insert firmware files into an image's DXE volume, and
// list what an image or a file holds. Exit status 0 done, 1 input refused, 2 usage error,
// 3 the tool's own check of its output failed.
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "tools/fwpack/command_line.h"
#include "tools/fwpack/depex.h"
#include "tools/fwpack/driver_file.h"
#include "tools/fwpack/file_io.h"
#include "tools/fwpack/fv_format.h"
#include "tools/fwpack/image_listing.h"
#include "tools/fwpack/volume_insert.h"

namespace fwpack {
namespace {

struct InvariantBroken : std::logic_error {
  using std::logic_error::logic_error;
};

// The driver file: a dependency expression given as a file holds the opcodes themselves.
int RunFfs(const FfsArguments &A) {
  DriverFileOptions O;
  std::filesystem::path Driver(A.Driver);
  O.UserInterfaceName = A.Name.value_or(Driver.stem().string());
  if (A.Guid) {
    auto G = ParseGuid(*A.Guid);
    if (!G) {
      throw UsageError("--guid takes a GUID in registry form, not '" + *A.Guid + "'");
    }
    O.Name = *G;
  } else {
    O.Name = GuidFromName(O.UserInterfaceName);
  }
  std::string Depex = A.Depex.value_or(DefaultDriverDepex);
  std::error_code Ec;
  O.Depex = std::filesystem::is_regular_file(Depex, Ec) ? ReadWholeFile(Depex) : CompileDepex(Depex);
  O.Compress = A.Compress == "lzma" ? Compression::Lzma : A.Compress == "tiano" ? Compression::Tiano : Compression::None;
  O.VersionText = A.Version.value_or("1.0");
  O.DataAlignment = A.Align;
  Bytes File = BuildDriverFile(ReadWholeFile(A.Driver), O);
  WriteFileAtomically(A.Output, File);
  std::printf("%s: DRIVER {%s} \"%s\", %zu bytes, depex %s\n", A.Output.c_str(), FormatGuid(O.Name).c_str(),
              O.UserInterfaceName.c_str(), File.size(), DescribeDepex(O.Depex.data(), O.Depex.size()).c_str());
  return 0;
}

const FileNode *FindLive(const std::vector<FileNode> &Files, const Guid &Name);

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
    if (F.Name == Name && F.Live()) {
      return &F;
    }
    if (const FileNode *Inner = FindLive(F.Sections, Name)) {
      return Inner;
    }
  }
  return nullptr;
}

int RunInsert(const InsertArguments &A) {
  auto Image = std::make_shared<const Bytes>(ReadWholeFile(A.Firmware));
  std::vector<Bytes> Files;
  for (const std::string &Path : A.Files) {
    Files.push_back(ReadWholeFile(Path));
  }
  InsertReport Report;
  Bytes Out = InsertFiles(Image, Files, Report);
  // The result must read back with every inserted file whole.
  auto Written = std::make_shared<const Bytes>(Out);
  ImageTree Check = ParseInput(Written);
  for (const Bytes &F : Files) {
    for (const FileNode &N : ParseFileList(std::make_shared<const Bytes>(F))) {
      if (N.Type == file::TypePad) {
        continue;
      }
      const FileNode *Found = nullptr;
      for (const VolumeNode &V : Check.Volumes) {
        Found = Found ? Found : FindLive(V.Files, N.Name);
      }
      if (!Found || !Found->HeaderChecksumValid || !Found->DataChecksumValid) {
        throw InvariantBroken("the written image does not hold file " + FormatGuid(N.Name) + " whole");
      }
    }
  }
  WriteFileAtomically(A.Output, Out);
  for (const std::string &Line : Report.Rewritten) {
    std::printf("%s\n", Line.c_str());
  }
  std::printf("%s: %zu bytes (input %zu); DXE volume free space %zu -> %zu bytes\n", A.Output.c_str(), Out.size(),
              Image->size(), Report.FreeBefore, Report.FreeAfter);
  return 0;
}

int RunLs(const LsArguments &A) {
  auto Input = std::make_shared<const Bytes>(ReadWholeFile(A.Input));
  std::fputs(ListImage(ParseInput(Input)).c_str(), stdout);
  return 0;
}

int Run(const std::vector<std::string> &Args) {
  try {
    Command C = ParseCommandLine(Args);
    switch (C.Which) {
      case Command::Kind::Ffs: return RunFfs(C.Ffs);
      case Command::Kind::Insert: return RunInsert(C.Insert);
      case Command::Kind::Ls: return RunLs(C.Ls);
      case Command::Kind::Help: std::fputs(UsageText, stdout); return 0;
    }
  } catch (const UsageError &E) {
    std::fprintf(stderr, "fwpack: %s\n%s", E.what(), UsageText);
    return 2;
  } catch (const Refusal &E) {
    std::fprintf(stderr, "fwpack: %s\n", E.what());
    return 1;
  } catch (const InvariantBroken &E) {
    std::fprintf(stderr, "fwpack: internal check failed: %s\n", E.what());
    return 3;
  } catch (const std::bad_alloc &) {
    std::fprintf(stderr, "fwpack: out of memory\n");
    return 1;
  }
  return 3;
}

}  // namespace
}  // namespace fwpack

int main(int argc, char **argv) { return fwpack::Run(std::vector<std::string>(argv + 1, argv + argc)); }
