// tiano's commands: read the input, refuse what does not hold together, decode with the driver's
// own decoder and section handlers, and write the output under the rules of tools/cli/files.h.
// A decode's output is allocated only after its size passed the cap, and is not zero-filled.
#include "tools/tiano/tiano_commands.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

#include "driver/sections/section_registry.h"
#include "driver/sections/tiano_decompress.h"
#include "tools/cli/failure.h"
#include "tools/cli/files.h"
#include "tools/tiano/section_file.h"
#include "tools/tiano_encoder/tiano_encoder.h"

namespace tiano {
namespace {

using Bytes = std::vector<uint8_t>;

// Inputs: what compress takes (OrigSize is 32-bit), and a stream or section with room to spare.
constexpr uint64_t MaxPlainInput = 0xFFFFFFFFull;
constexpr uint64_t MaxCodedInput = uint64_t{1} << 32;

std::string Hex(EFI_STATUS Status) {
  char Text[32];
  std::snprintf(Text, sizeof(Text), "0x%llX", static_cast<unsigned long long>(Status));
  return Text;
}

std::string StatusName(EFI_STATUS Status) {
  return Status == EFI_INVALID_PARAMETER ? "EFI_INVALID_PARAMETER" : Hex(Status);
}

uint32_t Read32(const Bytes &In, size_t At) {
  return In[At] | In[At + 1] << 8 | In[At + 2] << 16 | static_cast<uint32_t>(In[At + 3]) << 24;
}

std::string Shown(const std::string &Path) { return Path == cli::StandardStream ? "standard input" : Path; }

// An input refused for what it holds, named: "IN: WHAT".
cli::Failure Refuse(const std::string &In, const std::string &What) { return cli::Refused(Shown(In) + ": " + What); }

// How a command names its output when the command line gives none.
enum class Naming {
  Given,       // OUT or -c is needed for a file IN
  AddSuffix,   // IN.tiano
  DropSuffix,  // IN without .tiano
};

// Binary data is not read from a terminal unless forced: a forgotten IN would wait for typing.
void RefuseTerminalInput(const std::string &In, bool Force) {
  if (In == cli::StandardStream && !Force && isatty(STDIN_FILENO)) {
    throw cli::Refused("standard input is a terminal; give IN, or -f to read it");
  }
}

cli::OutputRules OutputRulesOf(const FileArguments &Files) {
  return cli::OutputRules{.Force = Files.Force, .BinaryData = true, .Inputs = {Files.In}};
}

// The output path, once -c and the defaults are applied; checked before any work is done.
std::string OutputOf(const FileArguments &Files, Naming Name = Naming::Given) {
  if (Files.ToStandardOutput && !Files.Out.empty()) {
    throw cli::Failure(cli::ExitUsage, "-c writes standard output; OUT " + Files.Out + " given as well");
  }
  if (Files.RemoveInput && Files.In == cli::StandardStream) {
    throw cli::Failure(cli::ExitUsage, "--rm removes IN, and standard input is no file");
  }
  std::string Out = Files.Out;
  if (Out.empty() && !Files.ToStandardOutput && Files.In != cli::StandardStream) {
    size_t Suffix = std::string(StreamSuffix).size();
    if (Name == Naming::AddSuffix) {
      Out = Files.In + StreamSuffix;
    } else if (Name == Naming::DropSuffix && Files.In.size() > Suffix && Files.In.ends_with(StreamSuffix) &&
               !Files.In.ends_with(std::string("/") + StreamSuffix)) {
      Out = Files.In.substr(0, Files.In.size() - Suffix);
    } else if (Name == Naming::DropSuffix) {
      throw cli::Failure(cli::ExitUsage, Files.In + ": the name does not end in " + StreamSuffix +
                                             "; give OUT, or -c to write standard output");
    } else {
      throw cli::Failure(cli::ExitUsage, "OUT is missing (give -c or - to write standard output)");
    }
  }
  RefuseTerminalInput(Files.In, Files.Force);
  if (Out.empty()) {
    Out = cli::StandardStream;
  }
  // Standard output may be a pipe whose reader fails after the write succeeded here, so the
  // input is the only copy that is sure to be whole: --rm is for an output file (gzip -c keeps IN).
  if (Files.RemoveInput && Out == cli::StandardStream) {
    throw cli::Failure(cli::ExitUsage, "--rm removes IN beside an output file; with standard output IN is kept, "
                                       "so give OUT or leave out --rm");
  }
  cli::CheckOutput(Out, OutputRulesOf(Files));
  return Out;
}

// Writes the output; with --rm, then removes the input, which is kept when anything failed.
void Write(const FileArguments &Files, const std::string &Out, std::span<const uint8_t> Data) {
  cli::WriteOutput(Out, Data, OutputRulesOf(Files));
  if (Files.RemoveInput && unlink(Files.In.c_str()) != 0) {
    throw cli::IoFailure(Files.In, "written to " + (Out == cli::StandardStream ? std::string("standard output") : Out) +
                                       ", but cannot be removed",
                         errno);
  }
}

// A buffer for a decode's output, not filled first: the decoder writes every byte of a success.
std::unique_ptr<uint8_t[]> OutputBuffer(uint64_t Size) { return std::make_unique_for_overwrite<uint8_t[]>(Size); }

void CheckOutputSize(const std::string &In, uint64_t Size, const DecodeRules &Rules, const std::string &What) {
  if (Size > Rules.MaxSize) {
    throw Refuse(In, What + " " + std::to_string(Size) + " exceeds the output cap of " +
                       std::to_string(Rules.MaxSize) + " bytes (--max-size)");
  }
}

// The most a stream of CompSize bytes can produce from its own bits: every block opens with a
// 16-bit code count, and holds at most 65536 codes of at most 256 bytes each.
uint64_t MostOutputFrom(uint64_t CompSize) { return (CompSize + 1) / 2 * (uint64_t{65536} * 256); }

// With --strict, a stream whose OrigSize its own bits cannot reach is refused before decoding.
void CheckReachable(const DecodeRules &Rules, const std::string &In, uint64_t CompSize, uint64_t OrigSize) {
  if (Rules.Strict && OrigSize > MostOutputFrom(CompSize)) {
    throw Refuse(In, "a stream of " + std::to_string(CompSize) + " bytes produces at most " +
                       std::to_string(MostOutputFrom(CompSize)) + " bytes from its own bits, not OrigSize " +
                       std::to_string(OrigSize) + "; the rest would be decoded from zero bits past its end (--strict)");
  }
}

// A warning on standard error, or with --strict the reason the input is refused.
void Doubt(const DecodeRules &Rules, const std::string &In, const std::string &What) {
  if (Rules.Strict) {
    throw Refuse(In, What + " (--strict)");
  }
  std::fprintf(stderr, "tiano: warning: %s: %s\n", Shown(In).c_str(), What.c_str());
}

// What the decode's use of the stream says about it: where it ran out of input, and which of
// the bytes it was given it did not need (Unused more after the stream, in its container).
void JudgeStreamUse(const DecodeRules &Rules, const std::string &In, const TianoStreamUse &Use, uint32_t CompSize,
                    uint64_t After, const char *AfterWhere) {
  if (Use.ReadPastEnd) {
    Doubt(Rules, In, "the stream ends after its " + std::to_string(CompSize) +
                         " bytes before it produced OrigSize bytes; the rest was decoded from zero bits past its end");
  } else if (Use.BytesRead < CompSize) {
    Doubt(Rules, In, std::to_string(CompSize - Use.BytesRead) + " of the stream's " + std::to_string(CompSize) +
                         " bytes (CompSize) were not needed");
  }
  if (After != 0) {
    Doubt(Rules, In, std::to_string(After) + " bytes " + AfterWhere + " were not used");
  }
}

struct SectionInfo {
  UINT32 OutputBufferSize = 0;
  UINT32 ScratchBufferSize = 0;
  UINT16 SectionAttribute = 0;
};

SectionInfo QuerySection(const std::string &In, const Bytes &Section) {
  std::string Bounds = CheckSectionBounds(Section);
  if (!Bounds.empty()) {
    throw Refuse(In, Bounds);
  }
  SectionInfo Info;
  EFI_STATUS Status =
      TianoSectionInfo(Section.data(), &Info.OutputBufferSize, &Info.ScratchBufferSize, &Info.SectionAttribute);
  if (EFI_ERROR(Status)) {
    throw Refuse(In, "section rejected by TianoSectionInfo: " + StatusName(Status));
  }
  return Info;
}

}  // namespace

void CompressCommand(const FileArguments &Files, bool Best) {
  std::string Out = OutputOf(Files, Naming::AddSuffix);
  Bytes Data = cli::ReadInput(Files.In, MaxPlainInput);
  Write(Files, Out, CompressTiano(Data.data(), Data.size(), Best ? BestSettings() : EncoderSettings{}));
}

void DecompressCommand(const FileArguments &Files, const DecodeRules &Rules) {
  std::string Out = OutputOf(Files, Naming::DropSuffix);
  Bytes Stream = cli::ReadInput(Files.In, MaxCodedInput);
  if (Stream.size() < TianoHeaderSize) {
    throw Refuse(Files.In, "stream is shorter than its 8-byte header");
  }
  uint64_t CompSize = Read32(Stream, 0), OrigSize = Read32(Stream, 4);
  if (TianoHeaderSize + CompSize > Stream.size()) {
    throw Refuse(Files.In, "CompSize " + std::to_string(CompSize) + " exceeds the " +
                       std::to_string(Stream.size() - TianoHeaderSize) + " bytes after the header");
  }
  CheckOutputSize(Files.In, OrigSize, Rules, "OrigSize");
  CheckReachable(Rules, Files.In, CompSize, OrigSize);
  std::unique_ptr<uint8_t[]> Output = OutputBuffer(OrigSize);
  Bytes Scratch(TianoScratchSize);
  TianoStreamUse Use{};
  EFI_STATUS Status = DecompressTianoStreamWithUse(Stream.data(), Output.get(), Scratch.data(), &Use);
  if (EFI_ERROR(Status)) {
    throw Refuse(Files.In, "stream rejected: " + StatusName(Status));
  }
  JudgeStreamUse(Rules, Files.In, Use, static_cast<uint32_t>(CompSize), Stream.size() - TianoHeaderSize - CompSize,
                 "after the stream");
  Write(Files, Out, {Output.get(), OrigSize});
}

void WrapSectionCommand(const FileArguments &Files, bool Extended, bool Best) {
  std::string Out = OutputOf(Files);
  Bytes Data = cli::ReadInput(Files.In, MaxPlainInput);
  Write(Files, Out,
        WrapTianoSection(CompressTiano(Data.data(), Data.size(), Best ? BestSettings() : EncoderSettings{}), Extended));
}

void ShowSectionCommand(const std::string &In) {
  RefuseTerminalInput(In, false);
  SectionInfo Info = QuerySection(In, cli::ReadInput(In, MaxCodedInput));
  std::printf("OutputBufferSize %u\nScratchBufferSize %u\nSectionAttribute 0x%04X\n", Info.OutputBufferSize,
              Info.ScratchBufferSize, Info.SectionAttribute);
}

// As firmware does: get-info first, then decode into buffers of exactly the reported sizes.
void ExtractSectionCommand(const FileArguments &Files, const DecodeRules &Rules) {
  std::string Out = OutputOf(Files);
  Bytes Section = cli::ReadInput(Files.In, MaxCodedInput);
  SectionInfo Info = QuerySection(Files.In, Section);
  CheckOutputSize(Files.In, Info.OutputBufferSize, Rules, "the section's OutputBufferSize");
  // TianoSectionInfo has checked that DataOffset + 8 + CompSize lies within the section.
  SectionExtent Extent = ReadSectionExtent(Section);
  uint32_t CompSize = Read32(Section, Extent.DataOffset);
  CheckReachable(Rules, Files.In, CompSize, Info.OutputBufferSize);
  std::unique_ptr<uint8_t[]> Output = OutputBuffer(Info.OutputBufferSize);
  Bytes Scratch(Info.ScratchBufferSize);
  VOID *OutputPointer = Output.get();
  UINT32 AuthenticationStatus = 0;
  TianoStreamUse Use{};
  EFI_STATUS Status =
      TianoSectionDecodeWithUse(Section.data(), &OutputPointer, Scratch.data(), &AuthenticationStatus, &Use);
  if (EFI_ERROR(Status)) {
    throw Refuse(Files.In, "section rejected by TianoSectionDecode: " + StatusName(Status));
  }
  uint64_t InSection = Extent.Size - Extent.DataOffset - TianoHeaderSize - CompSize;
  JudgeStreamUse(Rules, Files.In, Use, CompSize, InSection, "after the stream, inside the section,");
  if (Section.size() > Extent.Size) {
    Doubt(Rules, Files.In, std::to_string(Section.size() - Extent.Size) + " bytes after the section were not used");
  }
  Write(Files, Out, {Output.get(), Info.OutputBufferSize});
}

}  // namespace tiano
