// Encoder and decoder together: every input the encoder compresses decodes to the same bytes,
// over inputs that exercise single-symbol sets, long runs, all byte values, far copies, text,
// machine code and inputs of several blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "driver/sections/tiano_decompress.h"
#include "tools/tiano_encoder/tiano_encoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The same seed gives the same bytes in every run, so a failing input can be reproduced. Alphabet
// limits the values to 0 up to Alphabet - 1.
Bytes RandomBytes(size_t Size, unsigned Seed, unsigned Alphabet = 256) {
  std::mt19937 Random(Seed);
  Bytes Out(Size);
  for (auto &B : Out) {
    B = static_cast<uint8_t>(Random() % Alphabet);
  }
  return Out;
}

// A file that cannot be opened gives an empty vector, not an error. The whole file is read before
// it is cut to Limit.
Bytes ReadFileOrEmpty(const char *Path, size_t Limit) {
  std::ifstream In(Path, std::ios::binary);
  Bytes Out((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  if (Out.size() > Limit) {
    Out.resize(Limit);
  }
  return Out;
}

struct Input {
  const char *Name;
  Bytes Data;
  tiano::EncoderSettings Settings;
};

// GoogleTest finds this overload by argument type and prints the name; without it a failure would
// show a raw byte dump of the struct.
void PrintTo(const Input &I, std::ostream *Os) { *Os << I.Name; }

// The whole list is built when GoogleTest generates the tests, before the first one runs, so the
// large inputs are all in memory together.
std::vector<Input> Inputs() {
  std::vector<Input> L;
  tiano::EncoderSettings Default;
  tiano::EncoderSettings SmallBlocks;
  SmallBlocks.BlockCodes = 7;  // many blocks, also many single-symbol sets
  tiano::EncoderSettings Best = tiano::BestSettings();
  tiano::EncoderSettings BestSmallWindow = Best;
  BestSmallWindow.WindowBits = 8;
  BestSmallWindow.BlockCodes = 7;
  Bytes All(256);
  for (int I = 0; I < 256; ++I) {
    All[I] = static_cast<uint8_t>(I);
  }
  Bytes Mixed;
  // Noise of 3000 to 3663 bytes alternates with 0xFF runs of 1000 to 2209 bytes; every third round
  // draws from four values only.
  for (int Round = 0; Round < 40; ++Round) {
    Bytes Part = RandomBytes(3000 + Round * 17, Round, Round % 3 == 0 ? 4 : 256);
    Mixed.insert(Mixed.end(), Part.begin(), Part.end());
    Mixed.insert(Mixed.end(), 1000 + Round * 31, static_cast<uint8_t>(0xFF));
  }
  Bytes Far = RandomBytes(1 << 16, 5);
  Bytes Repeat = Far;
  Bytes Gap = RandomBytes(3 << 20, 6);  // the second copy lies 3 MiB + 64 KiB back
  // The gap is noise, so a long match for the second copy of Far exists only 3211264 bytes back.
  // As a distance code that is 3211263: position symbol 22 and 21 more bits.
  Repeat.insert(Repeat.end(), Gap.begin(), Gap.end());
  Repeat.insert(Repeat.end(), Far.begin(), Far.end());
  std::string Text;
  // The numbers repeat after 1000 lines, about 54 KB, so the text has both short matches within a
  // line and long ones far back.
  for (int I = 0; Text.size() < 200000; ++I) {
    Text += "Line " + std::to_string(I * 7919 % 1000) + ": the quick brown fox jumps over the lazy dog\n";
  }

  L.push_back({"OneByte", {0x41}, Default});
  L.push_back({"TwoBytes", {0x00, 0xFF}, Default});
  L.push_back({"RunOfOneByte", Bytes(100000, 0xFF), Default});
  // A copy yields at most 256 bytes, so this run needs over 70000 codes, more than the 65536 one
  // block can hold.
  L.push_back({"RunLongerThanOneBlock", Bytes(70000 * 256 + 5, 0x00), Default});
  L.push_back({"AllByteValues", All, Default});
  L.push_back({"AllByteValuesInTinyBlocks", All, SmallBlocks});
  L.push_back({"Random", RandomBytes(300000, 1), Default});
  L.push_back({"RandomTwoSymbols", RandomBytes(100000, 2, 2), Default});
  L.push_back({"ShortPeriodicPattern", [] { Bytes B; for (int I = 0; I < 50000; ++I) B.push_back("abcdefg"[I % 7]); return B; }(), Default});
  L.push_back({"MixedRunsAndNoise", Mixed, Default});
  // The first 20000 bytes end in the 0xFF run of the fifth round, so both kinds of noise and
  // several runs are included.
  L.push_back({"MixedInTinyBlocks", Bytes(Mixed.begin(), Mixed.begin() + 20000), SmallBlocks});
  L.push_back({"CopyFromMegabytesBack", Repeat, Default});
  L.push_back({"Text", Bytes(Text.begin(), Text.end()), Default});
  // The test's own executable changes with each build, so this input is not fixed as the seeded
  // ones are.
  L.push_back({"MachineCode", ReadFileOrEmpty("/proc/self/exe", 2 << 20), Default});
  L.push_back({"BestOneByte", {0x41}, Best});
  L.push_back({"BestRunLongerThanOneBlock", Bytes(70000 * 256 + 5, 0x00), Best});
  L.push_back({"BestRandom", RandomBytes(300000, 1), Best});
  L.push_back({"BestShortText", Bytes(Text.begin(), Text.begin() + 7000), Best});
  L.push_back({"BestMixedRunsAndNoise", Mixed, Best});
  L.push_back({"BestMixedInTinyBlocksAndWindow", Bytes(Mixed.begin(), Mixed.begin() + 20000), BestSmallWindow});
  L.push_back({"BestCopyFromMegabytesBack", Repeat, Best});
  L.push_back({"BestText", Bytes(Text.begin(), Text.end()), Best});
  L.push_back({"BestMachineCode", ReadFileOrEmpty("/proc/self/exe", 256 << 10), Best});
  return L;
}

class RoundTrip : public ::testing::TestWithParam<Input> {};

TEST_P(RoundTrip, DecodesToTheOriginal) {
  const Input &In = GetParam();
  Bytes Stream = tiano::CompressTiano(In.Data.data(), In.Data.size(), In.Settings);
  uint32_t CompSize, OrigSize;
  std::memcpy(&CompSize, Stream.data(), 4);
  std::memcpy(&OrigSize, Stream.data() + 4, 4);
  // These two must stop the test: the decoder takes its read and write limits from the header, and
  // the buffers below are sized from the input.
  ASSERT_EQ(CompSize + 8u, Stream.size());
  ASSERT_EQ(OrigSize, In.Data.size());
  Bytes Out(In.Data.size() + 1, 0xA5);  // one guard byte past OrigSize
  Bytes Scratch(TianoScratchSize);
  EXPECT_EQ(DecompressTianoStream(Stream.data(), Out.data(), Scratch.data()), EFI_SUCCESS);
  EXPECT_EQ(Out.back(), 0xA5);
  Out.pop_back();
  EXPECT_TRUE(Out == In.Data);

  // The encoder's streams are tight: the decode needs every byte of CompSize and no bit past it.
  TianoStreamUse Use{};
  // Wiping the first result keeps a second decode that writes nothing from passing. Scratch is
  // left as the first decode left it, so the decoder must not count on a zeroed one.
  std::fill(Out.begin(), Out.end(), 0xA5);
  EXPECT_EQ(DecompressTianoStreamWithUse(Stream.data(), Out.data(), Scratch.data(), &Use), EFI_SUCCESS);
  EXPECT_TRUE(Out == In.Data);
  EXPECT_EQ(Use.BytesRead, CompSize);
  EXPECT_FALSE(Use.ReadPastEnd);
}

// The names become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(TianoEncoder, RoundTrip, ::testing::ValuesIn(Inputs()),
                         [](const auto &Info) { return std::string(Info.param.Name); });

// A stream changed after encoding: CompSize larger than the bits need, or smaller, so that the
// decode reads the zeros past the end (or fails on them).
TEST(TianoStreamUse, ShowsUnusedBytesAndStreamsThatEndEarly) {
  std::string Text;
  for (int I = 0; Text.size() < 20000; ++I) {
    Text += "entry " + std::to_string(I * 31 % 977) + " of the table\n";
  }
  Bytes Stream = tiano::CompressTiano(reinterpret_cast<const uint8_t *>(Text.data()), Text.size());
  uint32_t CompSize = static_cast<uint32_t>(Stream.size() - 8);
  // Growing adds padding the decode does not need, shrinking cuts off codes; OrigSize stays the
  // same in both cases.
  auto WithCompSize = [&](uint32_t NewSize) {
    Bytes S = Stream;
    S.resize(8 + NewSize, 0x5A);  // new bytes past the stream's own
    std::memcpy(S.data(), &NewSize, 4);
    return S;
  };
  // In the last case the header's first 16 bits announce one code and all later bits are zero.
  // Both the character and position sets then have the single symbol 0, whose codes take no bits,
  // so 4 stream bytes can yield 1 MiB of zeros.
  struct Case {
    const char *Name;
    Bytes Stream;
    uint32_t BytesRead;
    bool ReadPastEnd;
  } Cases[] = {
      {"as encoded", Stream, CompSize, false},
      {"three bytes more", WithCompSize(CompSize + 3), CompSize, false},
      {"half of it", WithCompSize(CompSize / 2), CompSize / 2, true},
      // CompSize 4 and OrigSize 1 MiB: a block header, then zeros read as codes.
      {"twelve bytes claiming 1 MiB", Bytes{0x04, 0, 0, 0, 0, 0, 0x10, 0, 0x00, 0x01, 0x00, 0x00}, 4, true},
  };
  for (const Case &C : Cases) {
    uint32_t OrigSize;
    std::memcpy(&OrigSize, C.Stream.data() + 4, 4);
    // Sized from the header, not from the text, because the last case claims far more output than
    // its stream suggests.
    Bytes Out(OrigSize), Scratch(TianoScratchSize);
    TianoStreamUse Use{};
    (void)DecompressTianoStreamWithUse(C.Stream.data(), Out.data(), Scratch.data(), &Use);
    EXPECT_EQ(Use.BytesRead, C.BytesRead) << C.Name;
    EXPECT_EQ(Use.ReadPastEnd != FALSE, C.ReadPastEnd) << C.Name;
  }
}

// With size 0 the null pointer is accepted, and both header fields are 0.
TEST(TianoEncoder, EmptyInputIsAHeaderOnly) {
  Bytes Stream = tiano::CompressTiano(nullptr, 0);
  EXPECT_EQ(Stream, Bytes(8, 0));
}

TEST(TianoEncoder, BestLevelIsSmallerOnTextAndMachineCode) {
  std::string Text;
  // The text is full after a little over 4000 lines, so I * 104729 stays well within int.
  for (int I = 0; Text.size() < 100000; ++I) {
    Text += "Entry " + std::to_string(I * 7919 % 5000) + " maps to " + std::to_string(I * 104729 % 3000) + "\n";
  }
  // The strict comparison needs a readable /proc/self/exe, since an empty input leaves the best
  // level nothing to save.
  for (const Bytes &In : {Bytes(Text.begin(), Text.end()), ReadFileOrEmpty("/proc/self/exe", 256 << 10)}) {
    EXPECT_LT(tiano::CompressTiano(In.data(), In.size(), tiano::BestSettings()).size(),
              tiano::CompressTiano(In.data(), In.size()).size());
  }
}

// Noise with a little text after it: the cost-based parse, priced by the noise, can lose a few
// bytes to the default parse here, and the Best level must then give the default's stream.
TEST(TianoEncoder, BestLevelIsNeverLargerThanTheDefault) {
  std::string Text;
  for (int I = 0; Text.size() < 400; ++I) {
    Text += "Entry " + std::to_string(I * 7919 % 5000) + " maps to " + std::to_string(I * 104729 % 3000) + "\n";
  }
  for (unsigned Seed = 0; Seed < 12; ++Seed) {
    for (size_t TextBytes : {size_t{60}, size_t{100}, size_t{400}}) {
      Bytes In = RandomBytes(70000, 100 + Seed);
      In.insert(In.end(), Text.begin(), Text.begin() + static_cast<ptrdiff_t>(TextBytes));
      size_t Default = tiano::CompressTiano(In.data(), In.size()).size();
      size_t Best = tiano::CompressTiano(In.data(), In.size(), tiano::BestSettings()).size();
      EXPECT_LE(Best, Default) << "seed " << Seed << ", " << TextBytes << " bytes of text";
    }
  }
}

// The Best level's search reaches as far back as its window: a 64 KiB stretch of noise repeated
// 3 MiB later costs a few copies, not 64 KiB again.
TEST(TianoEncoder, BestLevelFindsCopiesMegabytesBack) {
  Bytes Far = RandomBytes(1 << 16, 5);
  Bytes In = Far;
  Bytes Gap = RandomBytes(3 << 20, 6);
  In.insert(In.end(), Gap.begin(), Gap.end());
  size_t WithoutRepeat = tiano::CompressTiano(In.data(), In.size(), tiano::BestSettings()).size();
  In.insert(In.end(), Far.begin(), Far.end());
  size_t WithRepeat = tiano::CompressTiano(In.data(), In.size(), tiano::BestSettings()).size();
  EXPECT_LT(WithRepeat, WithoutRepeat + 1000);
}

// After the first literal, 1 MiB takes at least 4096 copies. Even one bit for each would be 512
// bytes, so the limit of 32 holds only if the copies sit in a block of single-symbol sets, where
// codes take no bits.
TEST(TianoEncoder, FreeSpaceCostsAboutABlockHeader) {
  Bytes Run(1 << 20, 0xFF);
  EXPECT_LT(tiano::CompressTiano(Run.data(), Run.size()).size(), 32u);  // one literal, one block of copies
}

}  // namespace
