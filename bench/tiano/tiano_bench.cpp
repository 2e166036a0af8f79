// Benchmarks on the files of a corpus directory: encode throughput of tiano, zlib, libdeflate and
// xz on the same originals and compressed sizes (counter "compressed"); decoding is measured by
// tiano_decode_bench. Usage:
//   tiano_bench CORPUS_DIR [benchmark flags]
//   tiano_bench --compress CODEC IN OUT           compress IN once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "bench/tiano/codecs.h"

namespace {

using bench::Bytes;
using bench::Codec;

// Times each codec's compressor on each regular file directly inside a directory, or compresses
// one file once and writes the result. For the timed run, main loads the files and registers one
// benchmark per file and codec before Google Benchmark runs them, so file reading stays outside
// the timing. The benchmarks of a file share its loaded bytes.
Bytes ReadFile(const std::filesystem::path &Path) {
  std::ifstream In(Path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

struct Sample {
  std::string Name;
  Bytes Original;
};

// Throughput counts original bytes, not compressed ones. Size keeps the last iteration's result
// for the counter.
void Encode(benchmark::State &State, const Codec *C, std::shared_ptr<Sample> S) {
  size_t Size = 0;
  for (auto _ : State) {
    Size = C->Compress(S->Original).size();
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * S->Original.size()));
  State.counters["compressed"] = static_cast<double>(Size);
  State.counters["original"] = static_cast<double>(S->Original.size());
}

void WriteFile(const char *Path, const Bytes &Data) {
  std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char *>(Data.data()), Data.size());
}

int CompressOnce(const Codec *C, const char *In, const char *Out) {
  WriteFile(Out, C->Compress(ReadFile(In)));
  return 0;
}

}  // namespace

int main(int Argc, char **Argv) {
  if (Argc == 5 && std::strcmp(Argv[1], "--compress") == 0) {
    const Codec *C = bench::FindCodec(Argv[2]);
    if (C == nullptr) {
      std::fprintf(stderr, "unknown codec %s\n", Argv[2]);
      return 2;
    }
    return CompressOnce(C, Argv[3], Argv[4]);
  }
  if (Argc < 2 || Argv[1][0] == '-') {
    std::fprintf(stderr, "usage: tiano_bench CORPUS_DIR [benchmark flags] | --compress CODEC IN OUT\n");
    return 2;
  }
  std::vector<std::filesystem::path> Files;
  for (const auto &Entry : std::filesystem::directory_iterator(Argv[1])) {
    if (Entry.is_regular_file()) {
      Files.push_back(Entry.path());
    }
  }
  // Directory iteration has no defined order; sorting keeps the registration order stable between
  // runs.
  std::sort(Files.begin(), Files.end());
  for (const auto &Path : Files) {
    auto S = std::make_shared<Sample>(Sample{Path.filename().string(), ReadFile(Path)});
    for (const Codec &C : bench::AllCodecs()) {
      // &C may be kept until the run because AllCodecs returns a static table.
      benchmark::RegisterBenchmark(("encode/" + S->Name + "/" + C.Name).c_str(), Encode, &C, S)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1);
    }
  }
  // Drops the directory by moving the program name over it: {prog, dir, flag} is passed on as
  // {prog, flag} with a count of 2.
  Argv[1] = Argv[0];
  int Count = Argc - 1;
  benchmark::Initialize(&Count, Argv + 1);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
