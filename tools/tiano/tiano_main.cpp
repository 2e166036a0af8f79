// tiano: compress and decompress Tiano streams and wrap, inspect or extract GUID-defined
// sections, with the driver's own decoder and section handlers. Outputs are written to a
// temporary file and renamed, so a rejected input never leaves a partial output behind.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/sections/section_registry.h"
#include "driver/sections/tiano_decompress.h"
#include "tools/tiano/section_file.h"
#include "tools/tiano_encoder/tiano_encoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint64_t DefaultMaxOrigSize = 1ull << 30;  // 1 GiB

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

const char Usage[] =
    "usage: tiano compress IN OUT\n"
    "       tiano decompress IN OUT [--max-size N]\n"
    "       tiano section wrap IN OUT [--extended]\n"
    "       tiano section info IN\n"
    "       tiano section extract IN OUT\n";

Bytes ReadFile(const std::string &Path) {
  std::ifstream In(Path, std::ios::binary);
  if (!In) {
    throw Failure("cannot open " + Path);
  }
  return Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string &Path, const Bytes &Data) {
  std::string Temp = Path + ".tmp-XXXXXX";
  int Fd = mkstemp(Temp.data());
  if (Fd < 0) {
    throw Failure("cannot create a file beside " + Path);
  }
  mode_t Mask = umask(0);
  umask(Mask);
  (void)fchmod(Fd, 0666 & ~Mask);  // mkstemp's 0600 would differ from an ordinary new file
  size_t Done = 0;
  while (Done < Data.size()) {
    ssize_t N = write(Fd, Data.data() + Done, Data.size() - Done);
    if (N <= 0) {
      close(Fd);
      unlink(Temp.c_str());
      throw Failure("cannot write " + Path);
    }
    Done += static_cast<size_t>(N);
  }
  if (close(Fd) != 0 || rename(Temp.c_str(), Path.c_str()) != 0) {
    unlink(Temp.c_str());
    throw Failure("cannot write " + Path);
  }
}

uint32_t Read32(const Bytes &In, size_t At) {
  return In[At] | In[At + 1] << 8 | In[At + 2] << 16 | static_cast<uint32_t>(In[At + 3]) << 24;
}

std::string Hex(EFI_STATUS Status) {
  char Text[32];
  std::snprintf(Text, sizeof(Text), "0x%llX", static_cast<unsigned long long>(Status));
  return Text;
}

std::string StatusName(EFI_STATUS Status) {
  return Status == EFI_INVALID_PARAMETER ? "EFI_INVALID_PARAMETER" : Hex(Status);
}

void Compress(const std::string &In, const std::string &Out) {
  Bytes Data = ReadFile(In);
  WriteFile(Out, tiano::CompressTiano(Data.data(), Data.size()));
}

void Decompress(const std::string &In, const std::string &Out, uint64_t MaxSize) {
  Bytes Stream = ReadFile(In);
  if (Stream.size() < TianoHeaderSize) {
    throw Failure("stream is shorter than its 8-byte header");
  }
  uint64_t CompSize = Read32(Stream, 0), OrigSize = Read32(Stream, 4);
  if (TianoHeaderSize + CompSize > Stream.size()) {
    throw Failure("CompSize " + std::to_string(CompSize) + " exceeds the " + std::to_string(Stream.size() - 8) +
                  " bytes after the header");
  }
  if (OrigSize > MaxSize) {
    throw Failure("OrigSize " + std::to_string(OrigSize) + " exceeds the limit " + std::to_string(MaxSize));
  }
  Bytes Output(OrigSize), Scratch(TianoScratchSize);
  EFI_STATUS Status = DecompressTianoStream(Stream.data(), Output.data(), Scratch.data());
  if (EFI_ERROR(Status)) {
    throw Failure("stream rejected: " + StatusName(Status));
  }
  WriteFile(Out, Output);
}

struct SectionInfo {
  UINT32 OutputBufferSize = 0;
  UINT32 ScratchBufferSize = 0;
  UINT16 SectionAttribute = 0;
};

SectionInfo QuerySection(const Bytes &Section) {
  std::string Bounds = tiano::CheckSectionBounds(Section);
  if (!Bounds.empty()) {
    throw Failure(Bounds);
  }
  SectionInfo Info;
  EFI_STATUS Status =
      TianoSectionInfo(Section.data(), &Info.OutputBufferSize, &Info.ScratchBufferSize, &Info.SectionAttribute);
  if (EFI_ERROR(Status)) {
    throw Failure("section rejected by TianoSectionInfo: " + StatusName(Status));
  }
  return Info;
}

void ShowSection(const std::string &In) {
  SectionInfo Info = QuerySection(ReadFile(In));
  std::printf("OutputBufferSize %u\nScratchBufferSize %u\nSectionAttribute 0x%04X\n", Info.OutputBufferSize,
              Info.ScratchBufferSize, Info.SectionAttribute);
}

// As firmware does: get-info first, then decode into buffers of exactly the reported sizes.
void ExtractSection(const std::string &In, const std::string &Out) {
  Bytes Section = ReadFile(In);
  SectionInfo Info = QuerySection(Section);
  Bytes Output(Info.OutputBufferSize), Scratch(Info.ScratchBufferSize);
  VOID *OutputBuffer = Output.data();
  UINT32 AuthenticationStatus = 0;
  EFI_STATUS Status = TianoSectionDecode(Section.data(), &OutputBuffer, Scratch.data(), &AuthenticationStatus);
  if (EFI_ERROR(Status)) {
    throw Failure("section rejected by TianoSectionDecode: " + StatusName(Status));
  }
  WriteFile(Out, Output);
}

uint64_t ParseSize(const std::string &Text) {
  char *End = nullptr;
  unsigned long long V = std::strtoull(Text.c_str(), &End, 0);
  if (Text.empty() || *End != '\0') {
    throw Failure("not a size: " + Text);
  }
  return V;
}

int Run(const std::vector<std::string> &A) {
  if (A.size() == 3 && A[0] == "compress") {
    Compress(A[1], A[2]);
  } else if ((A.size() == 3 || (A.size() == 5 && A[3] == "--max-size")) && A[0] == "decompress") {
    Decompress(A[1], A[2], A.size() == 5 ? ParseSize(A[4]) : DefaultMaxOrigSize);
  } else if (A.size() >= 4 && A.size() <= 5 && A[0] == "section" && A[1] == "wrap" &&
             (A.size() == 4 || A[4] == "--extended")) {
    Bytes Data = ReadFile(A[2]);
    WriteFile(A[3], tiano::WrapTianoSection(tiano::CompressTiano(Data.data(), Data.size()), A.size() == 5));
  } else if (A.size() == 3 && A[0] == "section" && A[1] == "info") {
    ShowSection(A[2]);
  } else if (A.size() == 4 && A[0] == "section" && A[1] == "extract") {
    ExtractSection(A[2], A[3]);
  } else {
    std::fputs(Usage, stderr);
    return 2;
  }
  return 0;
}

}  // namespace

int main(int Argc, char **Argv) {
  try {
    return Run(std::vector<std::string>(Argv + 1, Argv + Argc));
  } catch (const std::exception &E) {
    std::fprintf(stderr, "tiano: %s\n", E.what());
    return 1;
  }
}
