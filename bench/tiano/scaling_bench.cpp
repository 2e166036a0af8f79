// How the Tiano encoder's and decoder's cost grows with the input, and what one block costs.
//
//   tiano_scaling_bench FILE...
//
// The files are joined into one sample of up to 64 MiB (distinct real files, so that no part of
// it copies an earlier one wholesale). Its prefixes of 4 KiB, 16 KiB, ..., 64 MiB are encoded at
// the default level and at --best (up to 16 MiB: the Best level runs at a few MB/s) and decoded
// by the shipped build of the decoder; a second table decodes and encodes the first 4 MiB cut
// into blocks of 65536 down to 256 codes, whose slope is the fixed cost of a block. Times are
// the thread's CPU time (so that other processes on a shared machine do not count), the least
// of repeated runs of at least 0.2 s in all for short inputs; run it pinned to one core.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "driver/sections/tiano_decompress.h"
#include "tools/tiano_encoder/block_split.h"
#include "tools/tiano_encoder/lazy_parse.h"
#include "tools/tiano_encoder/tiano_encoder.h"

// The shipped build of the decoder (see CMakeLists.txt).
EFI_STATUS ShippedDecompressTianoStream(const VOID *Source, VOID *Destination, VOID *Scratch);

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t MaxSample = size_t{64} << 20;
constexpr size_t MaxBestSample = size_t{16} << 20;
constexpr size_t BlockSample = size_t{4} << 20;
constexpr double MinTotalSeconds = 0.2;

alignas(8) uint8_t Scratch[TianoScratchSize];

double CpuSeconds() {
  timespec T;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
  return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_nsec) * 1e-9;
}

// The least CPU time of one call of F over repeated calls totalling at least MinTotalSeconds
// (and at least three calls, unless one call alone takes a second).
template <class F>
double LeastSeconds(F &&Call) {
  double Least = 1e30, Total = 0;
  for (int Runs = 0; Runs < 3 || Total < MinTotalSeconds; ++Runs) {
    double Begin = CpuSeconds();
    Call();
    double Took = CpuSeconds() - Begin;
    Least = std::min(Least, Took);
    Total += Took;
    if (Took > 1.0) {
      break;
    }
  }
  return Least;
}

double Decode(const Bytes &Stream, const uint8_t *Original, size_t Size, Bytes &Out) {
  double Seconds = LeastSeconds([&] {
    if (ShippedDecompressTianoStream(Stream.data(), Out.data(), Scratch) != EFI_SUCCESS) {
      std::fprintf(stderr, "decode failed\n");
      std::exit(1);
    }
  });
  if (std::memcmp(Out.data(), Original, Size) != 0) {
    std::fprintf(stderr, "decode differs\n");
    std::exit(1);
  }
  return Seconds;
}

double Encode(const uint8_t *Data, size_t Size, const tiano::EncoderSettings &S, Bytes &Stream) {
  return LeastSeconds([&] { Stream = tiano::CompressTiano(Data, Size, S); });
}

double NsPerByte(double Seconds, size_t Size) { return Seconds * 1e9 / static_cast<double>(Size); }

}  // namespace

int main(int Argc, char **Argv) {
  if (Argc < 2) {
    std::fprintf(stderr, "usage: tiano_scaling_bench FILE...\n");
    return 2;
  }
  Bytes Sample;
  for (int I = 1; I < Argc && Sample.size() < MaxSample; ++I) {
    std::ifstream In(Argv[I], std::ios::binary);
    Sample.insert(Sample.end(), std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  }
  Sample.resize(std::min(Sample.size(), MaxSample));
  Bytes Out(Sample.size()), Stream;

  std::printf("Sample: %zu bytes from %d files. Per size: CPU ns per input byte (MB/s in brackets) and "
              "compressed size in %% of the input.\n\n",
              Sample.size(), Argc - 1);
  std::printf("| input | decode | encode | encode --best | default size | --best size |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (size_t Size = 4096; Size <= Sample.size(); Size *= 4) {
    double EncodeSeconds = Encode(Sample.data(), Size, {}, Stream);
    double DefaultPercent = 100.0 * static_cast<double>(Stream.size()) / static_cast<double>(Size);
    double DecodeSeconds = Decode(Stream, Sample.data(), Size, Out);
    char Best[64] = "-", BestSize[32] = "-";
    if (Size <= MaxBestSample) {
      double BestSeconds = Encode(Sample.data(), Size, tiano::BestSettings(), Stream);
      std::snprintf(Best, sizeof(Best), "%.1f (%.1f)", NsPerByte(BestSeconds, Size), Size / BestSeconds / 1e6);
      std::snprintf(BestSize, sizeof(BestSize), "%.1f %%",
                    100.0 * static_cast<double>(Stream.size()) / static_cast<double>(Size));
    }
    std::printf("| %zu KiB | %.2f (%.0f) | %.1f (%.1f) | %s | %.1f %% | %s |\n", Size >> 10,
                NsPerByte(DecodeSeconds, Size), Size / DecodeSeconds / 1e6, NsPerByte(EncodeSeconds, Size),
                Size / EncodeSeconds / 1e6, Best, DefaultPercent, BestSize);
    std::fflush(stdout);
  }

  // The fixed cost of a block: the same input in more and more blocks; the slope of time over
  // the count of blocks is what one more block costs (its header, table builds and the code
  // near its end).
  size_t Size = std::min(BlockSample, Sample.size());
  tiano::EncoderSettings Default;
  std::vector<tiano::Code> Codes =
      tiano::LazyParse(Sample.data(), Size, {Default.WindowBits, Default.MaxChainLength, Default.NiceLength});
  std::printf("\nThe first %zu KiB (%zu codes at the default level) in blocks of at most N codes: CPU ms per run.\n\n",
              Size >> 10, Codes.size());
  std::printf("| N | blocks | decode ms | encode ms |\n|---|---|---|---|\n");
  double FirstBlocks = 0, FirstDecode = 0, FirstEncode = 0, LastBlocks = 0, LastDecode = 0, LastEncode = 0;
  for (unsigned BlockCodes : {65536u, 16384u, 4096u, 1024u, 256u}) {
    tiano::EncoderSettings S;
    S.BlockCodes = BlockCodes;
    double EncodeSeconds = Encode(Sample.data(), Size, S, Stream);
    double DecodeSeconds = Decode(Stream, Sample.data(), Size, Out);
    double Blocks = static_cast<double>(tiano::SplitBlocks(Codes, BlockCodes).size());
    if (BlockCodes == 65536u) {
      FirstBlocks = Blocks, FirstDecode = DecodeSeconds, FirstEncode = EncodeSeconds;
    }
    LastBlocks = Blocks, LastDecode = DecodeSeconds, LastEncode = EncodeSeconds;
    std::printf("| %u | %.0f | %.2f | %.1f |\n", BlockCodes, Blocks, DecodeSeconds * 1e3, EncodeSeconds * 1e3);
  }
  double Extra = LastBlocks - FirstBlocks;
  std::printf("\nOne more block costs about %.1f us to decode and %.1f us to encode.\n",
              (LastDecode - FirstDecode) / Extra * 1e6, (LastEncode - FirstEncode) / Extra * 1e6);
  return 0;
}
