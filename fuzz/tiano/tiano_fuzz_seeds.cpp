// Writes small seed corpora for the Tiano fuzz targets: streams and sections made by the encoder
// from a few kinds of data (runs, text, byte ramps, short noise), and those raw inputs for the
// round-trip target. Usage: tiano_fuzz_seeds DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tools/tiano/section_file.h"
#include "tools/tiano_encoder/tiano_encoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Write(const std::filesystem::path &Path, const Bytes &Data) {
  std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char *>(Data.data()), Data.size());
}

std::vector<Bytes> Samples() {
  std::vector<Bytes> S;
  S.push_back({'A'});
  S.push_back(Bytes(3000, 0xFF));
  std::string Text;
  for (int I = 0; I < 60; ++I) {
    Text += "Firmware volume " + std::to_string(I % 7) + " holds a compressed section.\n";
  }
  S.push_back(Bytes(Text.begin(), Text.end()));
  Bytes Ramp;
  for (int I = 0; I < 1024; ++I) {
    Ramp.push_back(static_cast<uint8_t>(I * I >> 3));
  }
  S.push_back(Ramp);
  std::mt19937 Random(1);
  Bytes Noise(600);
  for (auto &B : Noise) {
    B = static_cast<uint8_t>(Random() % 16);
  }
  S.push_back(Noise);
  Bytes Random256(2000);  // incompressible: identity-coded blocks
  for (auto &B : Random256) {
    B = static_cast<uint8_t>(Random());
  }
  S.push_back(Random256);
  return S;
}

// About 160 KiB: numbered text lines with noise between them, so copies reach across the
// 128 KiB boundary and literals stay in every block.
Bytes LongSample() {
  std::mt19937 Random(2);
  Bytes Long;
  for (int I = 0; Long.size() < 160 * 1024; ++I) {
    std::string Line = "Section " + std::to_string(I % 997) + " of volume " + std::to_string(I % 13) + "\n";
    Long.insert(Long.end(), Line.begin(), Line.end());
    for (unsigned K = Random() % 8; K > 0; --K) {
      Long.push_back(static_cast<uint8_t>(Random()));
    }
  }
  return Long;
}

}  // namespace

int main(int Argc, char **Argv) {
  if (Argc != 2) {
    std::fprintf(stderr, "usage: tiano_fuzz_seeds DIR\n");
    return 2;
  }
  std::filesystem::path Dir = Argv[1];
  for (const char *Target :
       {"tiano_stream_fuzz", "tiano_differential_fuzz", "tiano_section_fuzz", "tiano_round_trip_fuzz"}) {
    std::filesystem::create_directories(Dir / Target);
  }
  int N = 0;
  for (const Bytes &Sample : Samples()) {
    tiano::EncoderSettings Small;
    Small.BlockCodes = 50;  // several blocks per seed
    for (const auto &Settings : {tiano::EncoderSettings{}, Small}) {
      Bytes Stream = tiano::CompressTiano(Sample.data(), Sample.size(), Settings);
      std::string Name = "seed-" + std::to_string(N++);
      Write(Dir / "tiano_stream_fuzz" / Name, Stream);
      Write(Dir / "tiano_differential_fuzz" / Name, Stream);
      Write(Dir / "tiano_section_fuzz" / Name, tiano::WrapTianoSection(Stream, N % 2 == 0));
    }
    // The round-trip target's first byte selects the settings: 0x00 the default level as
    // shipped, 0x80 the Best level as shipped.
    for (uint8_t Selector : {uint8_t{0x00}, uint8_t{0x80}}) {
      Bytes RoundTrip = {Selector};
      RoundTrip.insert(RoundTrip.end(), Sample.begin(), Sample.end());
      Write(Dir / "tiano_round_trip_fuzz" / ("seed-" + std::to_string(N) + "-" + std::to_string(Selector)),
            RoundTrip);
    }
  }
  // Longer than the Best level's 128 KiB parse chunk, so that the run reaches a parse that
  // spans chunks (and the fuzzer's inputs may grow that long): shipped Best, and tiny blocks.
  Bytes Long = LongSample();
  for (uint8_t Selector : {uint8_t{0x80}, uint8_t{0xE0}}) {
    Bytes RoundTrip = {Selector};
    RoundTrip.insert(RoundTrip.end(), Long.begin(), Long.end());
    Write(Dir / "tiano_round_trip_fuzz" / ("seed-long-" + std::to_string(Selector)), RoundTrip);
  }
  return 0;
}
