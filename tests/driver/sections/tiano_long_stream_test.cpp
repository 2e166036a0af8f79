// The Tiano decoder on streams long enough for its fast rounds (hundreds of codes, more than a
// kilobyte of output): a copy of every short distance and of lengths around the word sizes gives
// the bytes of the byte-by-byte rule and writes nothing past its end; a copy that reaches before
// the first byte stops there with the bytes before it in place; a damaged position length above
// 16 in the middle of a block is taken whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/sections/tiano_decompress.h"
#include "tests/driver/sections/tiano_stream_writer.h"

namespace {

using tiano_test::StreamWriter;
using tiano_test::WriteCharLengths;
using tiano_test::WriteFixedExtraSet;
using tiano_test::WritePositionLengths;

constexpr unsigned CopyLengthBias = 253;
constexpr unsigned LiteralRun = 700;  // literals before and after the copy

// Literals at 9 bits and the copies of 3..130 bytes at 8 bits: a complete code.
std::vector<unsigned> CharLengths() {
  std::vector<unsigned> L(510, 0);
  for (unsigned S = 0; S < 256; ++S) {
    L[S] = 9;
  }
  for (unsigned S = 256; S < 384; ++S) {
    L[S] = 8;
  }
  return L;
}

// Position symbols 0..29 at 5 bits and 30 at 4 bits: a complete code.
std::vector<unsigned> PositionLengths(unsigned Slot30Length = 4) {
  std::vector<unsigned> L(31, 5);
  L[30] = Slot30Length;
  return L;
}

uint8_t LiteralAt(size_t I) { return static_cast<uint8_t>(I * 37 + I / 251); }

void PutCopy(StreamWriter &W, const std::vector<unsigned> &Chars, const std::vector<unsigned> &Positions,
             unsigned Length, uint32_t Distance) {
  W.Code(Chars, CopyLengthBias + Length);
  unsigned Slot = Distance < 2 ? Distance : 32 - static_cast<unsigned>(__builtin_clz(Distance));
  W.Code(Positions, Slot);
  if (Slot >= 2) {
    W.Bits(Distance - (1u << (Slot - 1)), Slot - 1);
  }
}

// One block: LiteralRun literals, a copy of Length bytes from Distance + 1 back, LiteralRun
// literals. Expected is what the byte-by-byte rule gives ('?' for a byte before the first).
struct LongStream {
  std::vector<uint8_t> Stream;
  std::string Expected;
};

LongStream LiteralsCopyLiterals(unsigned Length, uint32_t Distance) {
  std::vector<unsigned> Chars = CharLengths(), Positions = PositionLengths();
  StreamWriter W;
  W.Bits(2 * LiteralRun + 1, 16);
  WriteFixedExtraSet(W);
  WriteCharLengths(W, Chars);
  WritePositionLengths(W, Positions);
  std::string Out;
  for (size_t I = 0; I < LiteralRun; ++I) {
    W.Code(Chars, LiteralAt(I));
    Out.push_back(static_cast<char>(LiteralAt(I)));
  }
  PutCopy(W, Chars, Positions, Length, Distance);
  for (unsigned I = 0; I < Length; ++I) {
    Out.push_back(Distance < Out.size() ? Out[Out.size() - Distance - 1] : '?');  // '?': refers to no byte
  }
  for (size_t I = 0; I < LiteralRun; ++I) {
    W.Code(Chars, LiteralAt(I + 5));
    Out.push_back(static_cast<char>(LiteralAt(I + 5)));
  }
  return {W.Stream(static_cast<uint32_t>(Out.size())), Out};
}

std::string Decode(const std::vector<uint8_t> &Stream, size_t BufferSize, EFI_STATUS &Status) {
  std::string Out(BufferSize, '.');
  std::vector<uint8_t> Scratch(TianoScratchSize);
  Status = DecompressTianoStream(Stream.data(), Out.data(), Scratch.data());
  return Out;
}

TEST(TianoLongStream, CopiesOfShortDistancesAndWordSizedLengthsFollowTheByteRule) {
  for (uint32_t Distance : {0u, 1u, 2u, 3u, 6u, 7u, 8u, 9u, 15u, 16u, 300u}) {
    for (unsigned Length : {3u, 4u, 5u, 7u, 8u, 9u, 15u, 16u, 17u, 24u, 130u}) {
      LongStream S = LiteralsCopyLiterals(Length, Distance);
      EFI_STATUS Status;
      std::string Out = Decode(S.Stream, S.Expected.size(), Status);
      EXPECT_EQ(Status, EFI_SUCCESS) << "distance " << Distance << " length " << Length;
      EXPECT_EQ(Out, S.Expected) << "distance " << Distance << " length " << Length;
    }
  }
}

TEST(TianoLongStream, CopyReachingBeforeTheFirstByteStopsWithTheBytesBeforeItInPlace) {
  LongStream S = LiteralsCopyLiterals(16, LiteralRun);  // LiteralRun + 1 back: one too far
  EFI_STATUS Status;
  std::string Out = Decode(S.Stream, S.Expected.size(), Status);
  EXPECT_EQ(Status, EFI_INVALID_PARAMETER);
  EXPECT_EQ(Out, S.Expected.substr(0, LiteralRun) + std::string(S.Expected.size() - LiteralRun, '.'));
}

// A position set whose lengths are all above 16 is no code at all: the table stays as the extra
// set left it and each copy's position takes its symbol's whole announced length (36 bits here).
TEST(TianoLongStream, PositionLengthAboveSixteenIsTakenWholeInTheMiddleOfABlock) {
  std::vector<unsigned> Chars = CharLengths();
  StreamWriter W;
  W.Bits(2 * LiteralRun + 1, 16);
  WriteFixedExtraSet(W);
  WriteCharLengths(W, Chars);
  WritePositionLengths(W, std::vector<unsigned>(31, 36));
  std::string Expected;
  for (size_t I = 0; I < LiteralRun; ++I) {
    W.Code(Chars, LiteralAt(I));
    Expected.push_back(static_cast<char>(LiteralAt(I)));
  }
  // The leftover extra table maps every 8-bit index to an extra symbol; the fixed extra set gives
  // symbol 0 to codes starting with a 0 bit, so a position code that starts with 0 is symbol 0:
  // distance 0, after 36 bits taken.
  W.Code(Chars, CopyLengthBias + 5);
  W.Bits(0, 36);
  Expected.append(5, Expected.back());
  for (size_t I = 0; I < LiteralRun; ++I) {
    W.Code(Chars, LiteralAt(I + 9));
    Expected.push_back(static_cast<char>(LiteralAt(I + 9)));
  }
  EFI_STATUS Status;
  std::string Out = Decode(W.Stream(static_cast<uint32_t>(Expected.size())), Expected.size(), Status);
  EXPECT_EQ(Status, EFI_SUCCESS);
  EXPECT_EQ(Out, Expected);
}

}  // namespace
