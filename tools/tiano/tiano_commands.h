// The commands of the tiano tool, each given its parsed command line; they throw cli::Failure.
#pragma once

#include <cstdint>
#include <string>

namespace tiano {

// Where a command reads and writes: In "-" is standard input; Out "-" (or -c) standard output.
// compress and decompress name a missing Out after In, as gzip does: IN.tiano, and IN without its
// ".tiano"; the section commands need Out (or -c) for a file In.
struct FileArguments {
  std::string In = "-";
  std::string Out;
  bool ToStandardOutput = false;  // -c
  bool Force = false;             // -f
  bool RemoveInput = false;       // --rm: remove In once Out is written
};

// The suffix of compress's output name and of decompress's input name.
inline constexpr char StreamSuffix[] = ".tiano";

// The one cap on what decompress and section extract produce, and how strictly a stream's
// sizes are held to what it holds.
struct DecodeRules {
  uint64_t MaxSize = uint64_t{1} << 30;  // bytes of output at most (--max-size)
  bool Strict = false;  // a stream that ends early or leaves bytes unused is refused, not warned of
};

// The largest --max-size, 4G: a stream's OrigSize and a section's output size are 32-bit, so
// no output is larger.
constexpr uint64_t LargestMaxSize = uint64_t{1} << 32;

// Best: the encoder's Best level instead of its default.
void CompressCommand(const FileArguments &Files, bool Best = false);
void DecompressCommand(const FileArguments &Files, const DecodeRules &Rules);
void WrapSectionCommand(const FileArguments &Files, bool Extended, bool Best = false);
void ShowSectionCommand(const std::string &In);
void ExtractSectionCommand(const FileArguments &Files, const DecodeRules &Rules);

}  // namespace tiano
