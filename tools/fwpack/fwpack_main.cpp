// fwpack: make a DXE driver's firmware file, insert firmware files into an image's DXE volume, and
// list what an image or a file holds. The command line is the tools' shared one (tools/README.md).
#include "tools/cli/numbers.h"
#include "tools/cli/program.h"
#include "tools/fwpack/fwpack_commands.h"

int main(int argc, char **argv) {
  cli::Program P("fwpack", "Firmware files of DXE drivers, and their place in a firmware image");
  CLI::App &Root = P.Root();

  // The options write into Ffs and the callback reads it by reference, so it has to stay in scope
  // until P.Main returns. The same holds for Insert, Paths and LsInput below.
  fwpack::FfsArguments Ffs;
  CLI::App &FfsCommand = P.AddCommand(Root, "ffs", "Make the firmware file (EFI_FV_FILETYPE_DRIVER) of a driver",
                                      [&] { return fwpack::RunFfs(Ffs); });
  FfsCommand.add_option("DRIVER", Ffs.Driver, "the driver's PE32+ image")->required();
  FfsCommand.add_option("OUT", Ffs.Output, "the firmware file to write")->required();
  FfsCommand.add_option("--guid", Ffs.Guid, "the file's name (default: one fixed by --name)");
  FfsCommand.add_option("--name", Ffs.Name, "the USER_INTERFACE name (default: DRIVER's base name)");
  FfsCommand.add_option("--depex", Ffs.Depex,
                        "a dependency expression, or a file holding DXE_DEPEX opcodes (default: what the board "
                        "driver's entry needs)");
  // RunFfs takes any word other than lzma and tiano as no compression, so this check is what stops
  // a misspelt method from quietly giving an uncompressed file.
  FfsCommand.add_option("--compress", Ffs.Compress, "none, lzma or tiano")
      ->check(CLI::IsMember({"none", "lzma", "tiano"}));
  FfsCommand.add_option("--version-text", Ffs.VersionText, "the VERSION section's text");
  // The upper bound, 16777216, is the largest alignment the file attributes can express, and it
  // fits the uint32_t that RunFfs narrows the value to.
  cli::AddSize(FfsCommand, "--align", Ffs.Align, 1, 16u << 20, "alignment of the file's data in its volume");
  FfsCommand.add_flag("-f,--force", Ffs.Force, "replace OUT if it exists");

  fwpack::InsertArguments Insert;
  std::vector<std::string> Paths;
  CLI::App &InsertCommand = P.AddCommand(Root, "insert", "Insert firmware files into the DXE volume of an image", [&] {
    // One positional list takes all the paths, because the number of files in the middle varies.
    // With a.fd x.ffs y.ffs b.fd, a.fd becomes Firmware, b.fd Output, and the two between them
    // Files. Fewer than three paths would leave no file to insert.
    if (Paths.size() < 3) {
      throw cli::Failure(cli::ExitUsage, "insert takes FIRMWARE.fd, at least one FILE.ffs and OUT.fd");
    }
    Insert.Firmware = Paths.front();
    Insert.Output = Paths.back();
    Insert.Files.assign(Paths.begin() + 1, Paths.end() - 1);
    return fwpack::RunInsert(Insert);
  });
  InsertCommand.add_option("FIRMWARE FILE... OUT", Paths, "the image, the files to insert, the image to write")
      ->required();
  InsertCommand.add_flag("-f,--force", Insert.Force, "replace OUT if it exists");

  std::string LsInput;
  CLI::App &LsCommand = P.AddCommand(Root, "ls", "List the volumes, files and sections of an image or a file",
                                     [&] { return fwpack::RunLs(LsInput); });
  LsCommand.add_option("INPUT", LsInput, "an image or a firmware file")->required();

  return P.Main(argc, argv);
}
