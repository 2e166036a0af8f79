// fwpack: make a DXE driver's firmware file, insert firmware files into an image's DXE volume, and
// list what an image or a file holds. The command line is the tools' shared one (tools/README.md).
#include "tools/cli/numbers.h"
#include "tools/cli/program.h"
#include "tools/fwpack/fwpack_commands.h"

int main(int argc, char **argv) {
  cli::Program P("fwpack", "Makes the firmware files of DXE drivers, inserts them into the DXE volume of a firmware "
                           "image, and lists what an image or a file holds.");
  CLI::App &Root = P.Root();

  fwpack::FfsArguments Ffs;
  CLI::App &FfsCommand = P.AddCommand(Root, "ffs", "Make the firmware file (EFI_FV_FILETYPE_DRIVER) of DRIVER.",
                                      [&] { return fwpack::RunFfs(Ffs); });
  FfsCommand.add_option("DRIVER", Ffs.Driver, "The driver's PE32+ x64 image")->required()->type_name("");
  FfsCommand.add_option("OUT", Ffs.Output, "The firmware file to write")->required()->type_name("");
  FfsCommand.add_option("--guid", Ffs.Guid, "The file's name; default: a GUID fixed by --name")->type_name("GUID");
  FfsCommand.add_option("--name", Ffs.Name, "The USER_INTERFACE name; default: DRIVER's base name")
      ->type_name("NAME");
  FfsCommand
      .add_option("--depex", Ffs.Depex,
                  "A dependency expression, or a file holding DXE_DEPEX opcodes; default: what the board driver's "
                  "entry needs")
      ->type_name("EXPR|FILE");
  FfsCommand.add_option("--compress", Ffs.Compress, "Compress the image and its depex: none (the default), lzma or tiano")
      ->check(CLI::IsMember({"none", "lzma", "tiano"}))
      ->type_name("none|lzma|tiano");
  FfsCommand.add_option("--version-text", Ffs.VersionText, "The VERSION section's text; default: 1.0")
      ->type_name("TEXT");
  cli::AddSize(FfsCommand, "--align", Ffs.Align, 1, 16u << 20, "Alignment of the file's data in its volume; default: 8");
  FfsCommand.add_flag("-f,--force", Ffs.Force, "Replace an existing OUT");

  fwpack::InsertArguments Insert;
  CLI::App &InsertCommand =
      P.AddCommand(Root, "insert", "Insert firmware files into the DXE volume of FIRMWARE, writing OUT.",
                   [&] { return fwpack::RunInsert(Insert); });
  InsertCommand.positionals_at_end();  // OUT, the last, is kept from FILE...
  InsertCommand.add_option("FIRMWARE", Insert.Firmware, "The firmware image")->required()->type_name("");
  InsertCommand.add_option("FILE", Insert.Files, "Firmware files (.ffs) to insert, one or more")
      ->required()
      ->type_name("");
  InsertCommand.add_option("OUT", Insert.Output, "The image to write")->required()->type_name("");
  InsertCommand.add_flag("--keep-damaged", Insert.KeepDamaged,
                         "Insert although a volume elsewhere in FIRMWARE is damaged, keeping it as it is");
  InsertCommand.add_flag("--grow", Insert.Grow,
                         "Let the DXE volume grow inside its section when the files do not fit (not for OVMF: its "
                         "decoded volumes have fixed sizes)");
  InsertCommand.add_flag("-f,--force", Insert.Force, "Replace an existing OUT");

  fwpack::LsArguments Ls;
  CLI::App &LsCommand = P.AddCommand(Root, "ls", "List the volumes and files of an image, or the files of a firmware file.",
                                     [&] { return fwpack::RunLs(Ls); });
  LsCommand.add_option("IN", Ls.Input, "A firmware image or a firmware file (.ffs)")->required()->type_name("");
  LsCommand.add_flag("-v,--sections", Ls.Sections, "List each file's sections too");

  return P.Main(argc, argv);
}
