// tiano: compress and decompress Tiano streams and wrap, inspect or extract GUID-defined
// sections, with the driver's own decoder and section handlers. The command line follows gzip,
// xz and zstd: FILE becomes FILE.tiano and back, the input kept unless --rm; "-" and -c for the
// standard streams, -f to replace an existing output.
#include "driver/platform/section_extraction_handlers.h"
#include "driver/platform/guid_text.h"
#include "tools/cli/numbers.h"
#include "tools/cli/program.h"
#include "tools/tiano/tiano_commands.h"

namespace {

// One instance backs all the subcommands. The options write straight into it, and one that is not
// given leaves the default set here or in the two structs.
struct CommandLine {
  tiano::FileArguments Files;
  tiano::DecodeRules Decode;
  bool Extended = false;
  bool Best = false;
};

// OutHelp: what OUT is when it is not given.
void AddFiles(CLI::App &Command, tiano::FileArguments &Files, const std::string &OutHelp) {
  Command.add_option("IN", Files.In, "Input file; - (the default) reads standard input")->type_name("");
  Command.add_option("OUT", Files.Out, "Output file; - writes standard output. " + OutHelp)->type_name("");
  Command.add_flag("-c,--stdout", Files.ToStandardOutput, "Write standard output");
  Command.add_flag("-f,--force", Files.Force, "Replace an existing OUT; write binary data to a terminal");
}

void AddRemove(CLI::App &Command, tiano::FileArguments &Files) {
  Command.add_flag("--rm", Files.RemoveInput,
                   "Remove IN once OUT is written to a file (IN is kept otherwise; not with -c)");
}

const char GivenOut[] = "Needed for a file IN unless -c is given; standard output when IN is -";

// For the two commands that decode. The cap itself is still allowed: a limit of 4096 accepts 4096
// bytes of output and refuses 4097, and a limit of 0 leaves just an empty output.
void AddDecodeRules(CLI::App &Command, tiano::DecodeRules &Rules) {
  cli::AddSize(Command, "--max-size", Rules.MaxSize, 0, tiano::LargestMaxSize,
               "Refuse an output larger than this, before allocating it; default 1G");
  Command.add_flag("--strict", Rules.Strict,
                   "Refuse a stream that ends before it produced its OrigSize bytes or leaves bytes unused "
                   "(otherwise a warning)");
}

const char BestHelp[] = "Compress smaller, several times slower: copies chosen by the bits they cost";

// The section GUID's registry form, from the driver's declaration.
std::string TianoSectionText() {
  std::string Text(GuidTextLength, '\0');
  FormatGuidText(TianoSectionGuid, Text.data());
  return Text;
}

}  // namespace

int main(int Argc, char **Argv) {
  cli::Program Program("tiano",
                       "Compresses and decompresses Tiano streams and wraps, inspects and extracts GUID-defined "
                       "sections of TianoSectionGuid {" +
                           TianoSectionText() + "}.");
  CommandLine L;
  auto Done = [](auto Command) {
    return [Command] {
      Command();
      return cli::ExitOk;
    };
  };
  CLI::App &Root = Program.Root();

  CLI::App &Compress = Program.AddCommand(
      Root, "compress", "Compress IN into a stream (CompSize, OrigSize, bit stream): IN.tiano, or OUT.",
      Done([&] { tiano::CompressCommand(L.Files, L.Best); }));
  AddFiles(Compress, L.Files, "Without it: IN.tiano, or standard output when IN is -");
  AddRemove(Compress, L.Files);
  Compress.add_flag("--best", L.Best, BestHelp);

  CLI::App &Decompress = Program.AddCommand(Root, "decompress",
                                            "Decompress the stream in IN: FILE.tiano into FILE, or into OUT.",
                                            Done([&] { tiano::DecompressCommand(L.Files, L.Decode); }));
  AddFiles(Decompress, L.Files,
           "Without it: IN without its .tiano (another name needs OUT or -c), or standard output when IN is -");
  AddRemove(Decompress, L.Files);
  AddDecodeRules(Decompress, L.Decode);

  CLI::App &Section = *Root.add_subcommand("section", "GUID-defined sections of TianoSectionGuid.");
  CLI::App &Wrap = Program.AddCommand(Section, "wrap", "Compress IN into a GUID-defined section.",
                                      Done([&] { tiano::WrapSectionCommand(L.Files, L.Extended, L.Best); }));
  AddFiles(Wrap, L.Files, GivenOut);
  Wrap.add_flag("--extended", L.Extended, "Write the extended header (EFI_GUID_DEFINED_SECTION2)");
  Wrap.add_flag("--best", L.Best, BestHelp);

  Program
      .AddCommand(Section, "info", "Print what TianoSectionInfo reports for the section in IN.",
                  Done([&] { tiano::ShowSectionCommand(L.Files.In); }))
      .add_option("IN", L.Files.In, "Input file; - (the default) reads standard input")
      ->type_name("");

  CLI::App &Extract = Program.AddCommand(Section, "extract",
                                         "TianoSectionInfo, then TianoSectionDecode, as firmware calls them.",
                                         Done([&] { tiano::ExtractSectionCommand(L.Files, L.Decode); }));
  AddFiles(Extract, L.Files, GivenOut);
  AddDecodeRules(Extract, L.Decode);

  return Program.Main(Argc, Argv);
}
