// The driver's decoder against the plain model of the rules (tiano_reference_decoder.h) on
// damaged streams: encoder output with bytes flipped, cut or overwritten, and random bits
// behind valid block headers. Every stream must give the same status and the same bytes.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "driver/sections/tiano_decompress.h"
#include "testkit/tiano_reference_decoder.h"
#include "tools/tiano_encoder/tiano_encoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

void ExpectSameAsReference(const Bytes &Stream, int Case) {
  uint32_t OrigSize;
  std::memcpy(&OrigSize, Stream.data() + 4, 4);
  Bytes Expected(OrigSize, 0xA5), Actual(OrigSize, 0xA5);
  auto Reference = std::make_unique<tiano_test::ReferenceDecoder>();
  auto Want = Reference->Decode(Stream.data(), Expected);
  Bytes Scratch(TianoScratchSize, 0x5A);
  EFI_STATUS Got = DecompressTianoStream(Stream.data(), Actual.data(), Scratch.data());
  ASSERT_EQ(Got, Want == tiano_test::ReferenceDecoder::Success ? EFI_SUCCESS : EFI_INVALID_PARAMETER) << Case;
  ASSERT_TRUE(Actual == Expected) << Case;
}

std::vector<Bytes> Originals() {
  std::mt19937 Random(3);
  std::vector<Bytes> L;
  Bytes Text;
  for (int I = 0; I < 4000; ++I) {
    Text.push_back("the quick brown fox "[I % 20] ^ (I % 97 == 0 ? 1 : 0));
  }
  L.push_back(Text);
  Bytes Noise(3000);
  for (auto &B : Noise) {
    B = static_cast<uint8_t>(Random());
  }
  L.push_back(Noise);
  Bytes Runs;
  for (int I = 0; I < 50; ++I) {
    Runs.insert(Runs.end(), 1 + I * 7, static_cast<uint8_t>(I * 37));
  }
  L.push_back(Runs);
  return L;
}

TEST(TianoDifferential, DamagedEncoderStreamsDecodeAsTheModelSays) {
  std::mt19937 Random(11);
  int Case = 0;
  tiano::EncoderSettings Small;
  Small.BlockCodes = 40;
  for (const Bytes &Original : Originals()) {
    for (const auto &Settings : {tiano::EncoderSettings{}, Small}) {
      Bytes Clean = tiano::CompressTiano(Original.data(), Original.size(), Settings);
      ExpectSameAsReference(Clean, Case++);
      for (int Round = 0; Round < 400; ++Round) {
        Bytes S = Clean;
        switch (Round % 4) {
          case 0:  // flip one bit
            S[8 + Random() % (S.size() - 8)] ^= static_cast<uint8_t>(1u << (Random() % 8));
            break;
          case 1:  // overwrite a run of bytes with noise
            for (size_t I = 8 + Random() % (S.size() - 8), N = 1 + Random() % 8; N > 0 && I < S.size(); --N, ++I) {
              S[I] = static_cast<uint8_t>(Random());
            }
            break;
          case 2: {  // cut the stream short
            uint32_t Comp = static_cast<uint32_t>(Random() % (S.size() - 8));
            S.resize(8 + Comp);
            std::memcpy(S.data(), &Comp, 4);
            break;
          }
          case 3: {  // ask for more or fewer bytes than encoded
            uint32_t Orig = static_cast<uint32_t>(Random() % (2 * Original.size() + 1));
            std::memcpy(S.data() + 4, &Orig, 4);
            break;
          }
        }
        ExpectSameAsReference(S, Case++);
      }
    }
  }
}

TEST(TianoDifferential, RandomBitsDecodeAsTheModelSays) {
  std::mt19937 Random(5);
  for (int Case = 0; Case < 3000; ++Case) {
    Bytes S(8 + 1 + Random() % 200);
    for (auto &B : S) {
      B = static_cast<uint8_t>(Random());
    }
    // Mostly-zero prefixes give valid single-symbol headers that reach the code paths.
    for (size_t I = 8; I < S.size() && I < 8 + static_cast<size_t>(Case % 6); ++I) {
      S[I] &= static_cast<uint8_t>(Random());
    }
    uint32_t Comp = static_cast<uint32_t>(S.size() - 8), Orig = Random() % 5000;
    std::memcpy(S.data(), &Comp, 4);
    std::memcpy(S.data() + 4, &Orig, 4);
    ExpectSameAsReference(S, Case);
  }
}

}  // namespace
