// Decode-only benchmark of the Tiano decoder against raw zlib inflate and libdeflate, all in one
// process on the same originals. The Tiano decoder timed is the shipped build: the driver's
// source compiled by the image's compiler with the image's code flags (see CMakeLists.txt);
// the host build of the same source is timed alongside for reference.
//
//   tiano_decode_bench [--rounds N] [--cpu K] FILE...
//       a markdown table: per file and stream, median MB/s of output, min..max over the rounds,
//       and the median and range of the per-round ratio to raw zlib inflate
//   tiano_decode_bench --write-streams DIR FILE
//       writes DIR/<name>.<stream> for every stream of FILE (for the callgrind runs)
//   tiano_decode_bench --decode-once STREAM ORIGINAL COMPRESSED
//       one decode inside RunDecodeOnce, checked against ORIGINAL, for callgrind's
//       --toggle-collect (instructions per output byte)
//
// Each round decodes every stream of every file once, in an order that rotates from round to
// round, on one pinned core, into the same output buffer; one untimed decode of each warms the
// caches first.
#include <libdeflate.h>
#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/tiano/independent_stream.h"
#include "driver/sections/tiano_decompress.h"
#include "tools/tiano_encoder/tiano_encoder.h"

// The shipped build of the decoder, renamed so that it links beside the host build.
EFI_STATUS ShippedDecompressTianoStream(const VOID *Source, VOID *Destination, VOID *Scratch);

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const std::filesystem::path &Path) {
  std::ifstream In(Path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path &Path, const Bytes &Data) {
  std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char *>(Data.data()), Data.size());
}

// Peak bytes a decoder's allocator handed out (zlib's inflate state and window).
size_t ZlibHeld = 0, ZlibPeak = 0;
voidpf CountingAlloc(voidpf, uInt Items, uInt Size) {
  size_t N = size_t{Items} * Size;
  auto *P = static_cast<size_t *>(std::malloc(N + sizeof(size_t)));
  *P = N;
  ZlibHeld += N;
  ZlibPeak = std::max(ZlibPeak, ZlibHeld);
  return P + 1;
}
void CountingFree(voidpf, voidpf Address) {
  auto *P = static_cast<size_t *>(Address) - 1;
  ZlibHeld -= *P;
  std::free(P);
}

alignas(8) uint8_t Scratch[TianoScratchSize];

struct RawInflate {
  z_stream Z{};
  RawInflate() {
    Z.zalloc = CountingAlloc;
    Z.zfree = CountingFree;
    inflateInit2(&Z, -15);
  }
  ~RawInflate() { inflateEnd(&Z); }
  bool Decode(const Bytes &In, Bytes &Out) {
    inflateReset(&Z);
    Z.next_in = const_cast<Bytef *>(In.data());
    Z.avail_in = static_cast<uInt>(In.size());
    Z.next_out = Out.data();
    Z.avail_out = static_cast<uInt>(Out.size());
    return inflate(&Z, Z_FINISH) == Z_STREAM_END && Z.avail_out == 0;
  }
};

RawInflate &Inflater() {
  static RawInflate R;
  return R;
}

// libdeflate's decompressor is one block; its size is counted as it is allocated.
size_t DeflaterBytes = 0;
void *CountingMalloc(size_t Size) {
  DeflaterBytes += Size;
  return std::malloc(Size);
}

libdeflate_decompressor *Deflater() {
  static libdeflate_decompressor *D = [] {
    libdeflate_set_memory_allocator(CountingMalloc, std::free);
    libdeflate_decompressor *New = libdeflate_alloc_decompressor();
    libdeflate_set_memory_allocator(std::malloc, std::free);
    return New;
  }();
  return D;
}

// One kind of stream: how it is made from the original and how it is decoded.
struct StreamKind {
  const char *Name;
  const char *Note;  // what it measures
  Bytes (*Make)(const Bytes &Original);
  bool (*Decode)(const Bytes &Stream, Bytes &Output);
};

Bytes OwnStream(const Bytes &In) { return tiano::CompressTiano(In.data(), In.size()); }
Bytes IndependentStream(const Bytes &In) { return bench::WriteIndependentStream(In.data(), In.size()); }

Bytes RawDeflate9(const Bytes &In) {
  z_stream Z{};
  deflateInit2(&Z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  Bytes Out(deflateBound(&Z, In.size()));
  Z.next_in = const_cast<Bytef *>(In.data());
  Z.avail_in = static_cast<uInt>(In.size());
  Z.next_out = Out.data();
  Z.avail_out = static_cast<uInt>(Out.size());
  deflate(&Z, Z_FINISH);
  Out.resize(Z.total_out);
  deflateEnd(&Z);
  return Out;
}

Bytes Libdeflate12(const Bytes &In) {
  libdeflate_compressor *C = libdeflate_alloc_compressor(12);
  Bytes Out(libdeflate_deflate_compress_bound(C, In.size()));
  Out.resize(libdeflate_deflate_compress(C, In.data(), In.size(), Out.data(), Out.size()));
  libdeflate_free_compressor(C);
  return Out;
}

bool ShippedTiano(const Bytes &In, Bytes &Out) {
  return ShippedDecompressTianoStream(In.data(), Out.data(), Scratch) == EFI_SUCCESS;
}
bool HostTiano(const Bytes &In, Bytes &Out) {
  return DecompressTianoStream(In.data(), Out.data(), Scratch) == EFI_SUCCESS;
}
bool Inflate(const Bytes &In, Bytes &Out) { return Inflater().Decode(In, Out); }
bool Libdeflate(const Bytes &In, Bytes &Out) {
  return libdeflate_deflate_decompress(Deflater(), In.data(), In.size(), Out.data(), Out.size(), nullptr) ==
         LIBDEFLATE_SUCCESS;
}

// The first is the baseline of the ratios.
const StreamKind Kinds[] = {
    {"zlib", "raw inflate, state reused (deflate -9 stream)", RawDeflate9, Inflate},
    {"libdeflate", "raw deflate, level 12 stream", Libdeflate12, Libdeflate},
    {"tiano-ind", "shipped decoder, independent-style stream: coded blocks only", IndependentStream, ShippedTiano},
    {"tiano-ind-host", "host -O2 build, same stream", IndependentStream, HostTiano},
    {"tiano-own", "shipped decoder, own encoder's stream (identity and run blocks where they pay)", OwnStream,
     ShippedTiano},
};

const StreamKind *FindKind(const std::string &Name) {
  for (const StreamKind &K : Kinds) {
    if (Name == K.Name) {
      return &K;
    }
  }
  return nullptr;
}

[[gnu::noinline]] bool RunDecodeOnce(const StreamKind *K, const Bytes &Stream, Bytes &Output) {
  return K->Decode(Stream, Output);
}

void PinToOneCore(int Cpu) {
  cpu_set_t Set;
  CPU_ZERO(&Set);
  if (Cpu < 0) {
    sched_getaffinity(0, sizeof(Set), &Set);
    for (int C = CPU_SETSIZE - 1; C >= 0; --C) {
      if (CPU_ISSET(C, &Set)) {
        Cpu = C;
        break;
      }
    }
    CPU_ZERO(&Set);
  }
  CPU_SET(Cpu, &Set);
  if (sched_setaffinity(0, sizeof(Set), &Set) != 0) {
    std::perror("sched_setaffinity");
  }
  std::printf("pinned to CPU %d\n", Cpu);
}

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  size_t N = V.size();
  return N % 2 != 0 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
}

struct Cell {
  const StreamKind *Kind;
  Bytes Stream;
  std::vector<double> Seconds;
};

struct Sample {
  std::string Name;
  Bytes Original;
  std::vector<Cell> Cells;
  Bytes Output;  // every decode of the file writes here
};

int Timing(int Rounds, int Cpu, const std::vector<std::string> &Files) {
  PinToOneCore(Cpu);
  std::vector<Sample> Samples;
  for (const std::string &F : Files) {
    Sample S{std::filesystem::path(F).filename().string(), ReadFile(F), {}, {}};
    S.Output.resize(S.Original.size());
    for (const StreamKind &K : Kinds) {
      S.Cells.push_back({&K, K.Make(S.Original), {}});
    }
    Samples.push_back(std::move(S));
  }
  for (Sample &S : Samples) {
    for (Cell &C : S.Cells) {
      if (!C.Kind->Decode(C.Stream, S.Output) || S.Output != S.Original) {
        std::fprintf(stderr, "%s: %s round trip failed\n", S.Name.c_str(), C.Kind->Name);
        return 1;
      }
    }
  }
  for (int Round = 0; Round < Rounds; ++Round) {
    for (Sample &S : Samples) {
      size_t N = S.Cells.size();
      for (size_t I = 0; I < N; ++I) {
        Cell &C = S.Cells[(I + Round) % N];
        auto Begin = std::chrono::steady_clock::now();
        bool Ok = C.Kind->Decode(C.Stream, S.Output);
        auto End = std::chrono::steady_clock::now();
        if (!Ok) {
          return 1;
        }
        C.Seconds.push_back(std::chrono::duration<double>(End - Begin).count());
      }
    }
  }
  std::printf("\n%d interleaved rounds; MB/s of output: median (min..max); ratio: median of the per-round "
              "ratio of the baseline's time to this one's (min..max)\n\n",
              Rounds);
  std::printf("| file | bytes | stream | compressed | MB/s | ratio to raw zlib inflate | measures |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  for (const Sample &S : Samples) {
    const Cell &Base = S.Cells[0];
    for (const Cell &C : S.Cells) {
      std::vector<double> Rates, Ratios;
      for (size_t R = 0; R < C.Seconds.size(); ++R) {
        Rates.push_back(static_cast<double>(S.Original.size()) / C.Seconds[R] / 1e6);
        Ratios.push_back(Base.Seconds[R] / C.Seconds[R]);
      }
      auto [RateMin, RateMax] = std::minmax_element(Rates.begin(), Rates.end());
      auto [RatioMin, RatioMax] = std::minmax_element(Ratios.begin(), Ratios.end());
      std::printf("| %s | %zu | %s | %zu | %.0f (%.0f..%.0f) | %.2f (%.2f..%.2f) | %s |\n", S.Name.c_str(),
                  S.Original.size(), C.Kind->Name, C.Stream.size(), Median(Rates), *RateMin, *RateMax,
                  Median(Ratios), *RatioMin, *RatioMax, C.Kind->Note);
    }
  }
  std::printf("\nDecoder memory: tiano scratch area %u bytes (no allocation); raw zlib inflate allocated %zu bytes "
              "at peak; the libdeflate decompressor is %zu bytes\n",
              TianoScratchSize, ZlibPeak, DeflaterBytes);
  return 0;
}

}  // namespace

int main(int Argc, char **Argv) {
  if (Argc == 4 && std::strcmp(Argv[1], "--write-streams") == 0) {
    std::filesystem::path Original = Argv[3];
    Bytes Data = ReadFile(Original);
    for (const StreamKind &K : Kinds) {
      WriteFile(std::filesystem::path(Argv[2]) / (Original.filename().string() + "." + K.Name), K.Make(Data));
    }
    return 0;
  }
  if (Argc == 5 && std::strcmp(Argv[1], "--decode-once") == 0) {
    const StreamKind *K = FindKind(Argv[2]);
    if (K == nullptr) {
      std::fprintf(stderr, "unknown stream %s\n", Argv[2]);
      return 2;
    }
    Bytes Original = ReadFile(Argv[3]);
    Bytes Stream = ReadFile(Argv[4]);
    Bytes Output(Original.size());
    if (!RunDecodeOnce(K, Stream, Output) || Output != Original) {
      std::fprintf(stderr, "round trip failed\n");
      return 1;
    }
    return 0;
  }
  int Rounds = 15, Cpu = -1;
  std::vector<std::string> Files;
  for (int I = 1; I < Argc; ++I) {
    if (std::strcmp(Argv[I], "--rounds") == 0 && I + 1 < Argc) {
      Rounds = std::atoi(Argv[++I]);
    } else if (std::strcmp(Argv[I], "--cpu") == 0 && I + 1 < Argc) {
      Cpu = std::atoi(Argv[++I]);
    } else {
      Files.push_back(Argv[I]);
    }
  }
  if (Files.empty() || Rounds < 1) {
    std::fprintf(stderr, "usage: tiano_decode_bench [--rounds N] [--cpu K] FILE... | --write-streams DIR FILE |"
                         " --decode-once STREAM ORIGINAL COMPRESSED\n");
    return 2;
  }
  return Timing(Rounds, Cpu, Files);
}
