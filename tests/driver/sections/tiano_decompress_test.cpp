// The Tiano decoder on crafted streams: literals and copies, the output bound, bad and over-full
// tables of each set, single-symbol sets, the length fields' corner cases, the input bound and
// the scratch area's independence from its previous content.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "driver/sections/tiano_decompress.h"
#include "tests/driver/sections/tiano_stream_writer.h"

namespace {

using tiano_test::CharSet;
using tiano_test::StreamWriter;
using tiano_test::WriteCharLengths;
using tiano_test::WriteFixedExtraSet;
using tiano_test::WritePositionLengths;

constexpr unsigned Copy3 = 256, Copy5 = 258, Copy256 = 509;

struct DecodeResult {
  EFI_STATUS Status;
  std::string Output;  // the whole destination buffer, OrigSize bytes, pre-filled with '.'
};

DecodeResult Decode(const std::vector<uint8_t> &Stream) {
  uint32_t OrigSize;
  std::memcpy(&OrigSize, Stream.data() + 4, 4);
  std::string Out(OrigSize, '.');
  std::vector<uint8_t> Scratch(TianoScratchSize);
  EFI_STATUS Status = DecompressTianoStream(Stream.data(), Out.data(), Scratch.data());
  return {Status, Out};
}

// Block pieces: the code count, the fixed extra set, then the given sets.
void Block(StreamWriter &W, unsigned Codes, const std::vector<unsigned> &Chars,
           const std::vector<unsigned> &Positions) {
  W.Bits(Codes, 16);                       // codes in the block
  WriteFixedExtraSet(W);
  WriteCharLengths(W, Chars);
  WritePositionLengths(W, Positions);
}

// A block whose three sets are single symbols: every code yields Char and takes no bits.
void SingleSymbolBlock(StreamWriter &W, unsigned Codes, unsigned Char, unsigned Position = 0) {
  W.Bits(Codes, 16);                       // codes in the block
  W.Bits(0, 5).Bits(0, 5);                 // extra set: single symbol 0
  W.Bits(0, 9).Bits(Char, 9);              // character/length set: single symbol
  W.Bits(0, 5).Bits(Position, 5);          // position set: single symbol
}

const std::vector<unsigned> LiteralAndCopy5 = CharSet({{'A', 1}, {Copy5, 1}});

struct StreamCase {
  const char *Name;
  std::function<std::vector<uint8_t>()> Build;
  EFI_STATUS Status;
  std::string Output;
};

void PrintTo(const StreamCase &C, std::ostream *Os) { *Os << C.Name; }

class CraftedStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(CraftedStream, DecodesToExpectedBytesAndStatus) {
  DecodeResult R = Decode(GetParam().Build());
  EXPECT_EQ(R.Status, GetParam().Status);
  EXPECT_EQ(R.Output, GetParam().Output);
}

// Literal 'A' then a copy of 5 whose position set is the single symbol Position.
std::vector<uint8_t> LiteralThenCopy5(unsigned Position, uint32_t OrigSize) {
  StreamWriter W;
  W.Bits(2, 16);                           // codes in the block
  WriteFixedExtraSet(W);
  WriteCharLengths(W, LiteralAndCopy5);
  W.Bits(0, 5).Bits(Position, 5);          // position set: single symbol
  W.Code(LiteralAndCopy5, 'A').Code(LiteralAndCopy5, Copy5);
  return W.Stream(OrigSize);
}

// Character set of eight 4-bit literals 'A'..'H' and a 1-bit copy of 5.
const std::vector<unsigned> EightLiteralsAndCopy5 =
    CharSet({{'A', 4}, {'B', 4}, {'C', 4}, {'D', 4}, {'E', 4}, {'F', 4}, {'G', 4}, {'H', 4}, {Copy5, 1}});

std::vector<unsigned> ThirtyOnePositions() {
  std::vector<unsigned> L(31, 8);          // symbols 15..30: 8 bits
  for (int S = 0; S < 15; ++S) {
    L[S] = 4;                              // symbols 0..14: 4 bits
  }
  return L;
}

// A block with the unary-extension case: the extra set count is 20 and the 20th length, past
// the set's 19 symbols, is written by Tail; it must be read and ignored.
std::vector<uint8_t> ExtraSetWithTwentiethLength(const std::function<void(StreamWriter &)> &Tail) {
  StreamWriter W;
  W.Bits(2, 16);                           // codes in the block
  W.Bits(20, 5);                           // extra-set count: one past the set
  W.Length(1).Length(0).Length(0);         // symbols 0, 1, 2
  W.Bits(0, 2);                            // no zero run
  for (unsigned S = 3; S < 19; ++S) {
    W.Length(5);                           // symbols 3..18
  }
  Tail(W);                                 // length 20, ignored
  WriteCharLengths(W, LiteralAndCopy5);
  W.Bits(0, 5).Bits(0, 5);                 // position set: single symbol 0
  W.Code(LiteralAndCopy5, 'A').Code(LiteralAndCopy5, Copy5);
  return W.Stream(6);
}

// A block whose character set is the identity code: the extra set is the single symbol 10
// (length 8), so the 256 literal lengths of 8 take no bits and literal s has code s.
void IdentityBlock(StreamWriter &W, unsigned Codes, const std::string &Bytes) {
  W.Bits(Codes, 16);                       // codes in the block
  W.Bits(0, 5).Bits(10, 5);                // extra set: single symbol 10 (length 8)
  W.Bits(256, 9);                          // 256 character lengths, 0 bits each
  W.Bits(0, 5).Bits(0, 5);                 // position set: single symbol 0
  for (char C : Bytes) {
    W.Bits(static_cast<uint8_t>(C), 8);    // literal C
  }
}

const StreamCase Cases[] = {
    {"IdentityBlockCodesAreTheBytes",
     [] {
       StreamWriter W;
       IdentityBlock(W, 13, "Hello, world!");
       return W.Stream(13);
     },
     EFI_SUCCESS, "Hello, world!"},
    {"IdentityBlockCutByOrigSize",
     [] {
       StreamWriter W;
       IdentityBlock(W, 13, "Hello, world!");
       return W.Stream(10);
     },
     EFI_SUCCESS, "Hello, wor"},
    {"IdentityBlockFillingOutputThenBadExtraSetStops",
     [] {
       StreamWriter W;
       IdentityBlock(W, 10, "Hello, wor");
       W.Bits(1, 16).Bits(1, 5).Length(2);  // next block: extra set of one 2-bit code
       return W.Stream(10);
     },
     EFI_INVALID_PARAMETER, "Hello, wor"},
    {"IdentityBlockThenCodedBlockCopiesFromIt",
     [] {
       StreamWriter W;
       IdentityBlock(W, 9, "abcdefghi");
       auto Chars = CharSet({{'Z', 1}, {Copy5, 1}});
       Block(W, 1, Chars, {1, 1});         // position set: symbols 0 and 1
       W.Code(Chars, Copy5).Code({1, 1}, 1);  // copy 5 from 2 back
       return W.Stream(14);
     },
     EFI_SUCCESS, "abcdefghihihih"},
    {"LiteralThenCopyAtDistanceZeroRepeatsTheByte", [] { return LiteralThenCopy5(0, 6); }, EFI_SUCCESS,
     "AAAAAA"},
    {"CodesBeyondOrigSizeAreDropped", [] { return LiteralThenCopy5(0, 4); }, EFI_SUCCESS, "AAAA"},
    {"CopyReachingBeforeFirstByteStops", [] { return LiteralThenCopy5(1, 6); }, EFI_INVALID_PARAMETER,
     "A....."},
    {"CopyAfterLiteralFilledOutputSucceedsWhateverItsDistance", [] { return LiteralThenCopy5(30, 1); },
     EFI_SUCCESS, "A"},
    {"CopyAsFirstCodeStops",
     [] {
       StreamWriter W;
       Block(W, 1, LiteralAndCopy5, {1});  // position set: symbol 0 only, 1 bit
       W.Code(LiteralAndCopy5, Copy5).Bits(0, 1);
       return W.Stream(4);
     },
     EFI_INVALID_PARAMETER, "...."},
    {"Symbol256CopiesThreeAndSymbol509CopiesTwoHundredFiftySix",
     [] {
       auto Chars = CharSet({{'A', 1}, {Copy3, 2}, {Copy256, 2}});
       StreamWriter W;
       W.Bits(3, 16);
       WriteFixedExtraSet(W);
       WriteCharLengths(W, Chars);
       W.Bits(0, 5).Bits(0, 5);            // position set: single symbol 0
       W.Code(Chars, 'A').Code(Chars, Copy3).Code(Chars, Copy256);
       return W.Stream(260);
     },
     EFI_SUCCESS, std::string(260, 'A')},
    {"PositionCountOf31GivesThirtyOneLengths",
     [] {
       StreamWriter W;
       Block(W, 9, EightLiteralsAndCopy5, ThirtyOnePositions());
       for (char C = 'A'; C <= 'H'; ++C) {
         W.Code(EightLiteralsAndCopy5, C);
       }
       W.Code(EightLiteralsAndCopy5, Copy5);
       W.Code(ThirtyOnePositions(), 3).Bits(1, 2);  // distance 4 + 1: copy from 6 back
       return W.Stream(13);
     },
     EFI_SUCCESS, "ABCDEFGHCDEFG"},
    {"BadExtraSetInFirstBlockStopsWithNothingWritten",
     [] {
       StreamWriter W;
       W.Bits(1, 16);
       W.Bits(2, 5).Length(1).Length(2);   // extra set: total 3/4 of a complete code
       return W.Stream(4);
     },
     EFI_INVALID_PARAMETER, "...."},
    {"OverFullExtraSetStops",
     [] {
       StreamWriter W;
       W.Bits(1, 16);
       W.Bits(4, 5).Length(1).Length(1).Length(1).Bits(0, 2).Length(1);  // total 2^17: 0 in 16 bits
       return W.Stream(4);
     },
     EFI_INVALID_PARAMETER, "...."},
    {"OverFullPositionSetStops",
     [] {
       StreamWriter W;
       Block(W, 1, LiteralAndCopy5, {1, 1, 1, 1});  // total 2^17
       return W.Stream(4);
     },
     EFI_INVALID_PARAMETER, "...."},
    {"SingleSymbolExtraSetOf19Stops",
     [] {
       StreamWriter W;
       W.Bits(1, 16).Bits(0, 5).Bits(19, 5);  // extra set: single symbol 19, not in the set
       return W.Stream(4);
     },
     EFI_INVALID_PARAMETER, "...."},
    {"SingleSymbolPositionSetOf31Stops",
     [] {
       StreamWriter W;
       SingleSymbolBlock(W, 1, 'A', 31);
       return W.Stream(4);
     },
     EFI_INVALID_PARAMETER, "...."},
    {"BadCharSetInFirstBlockYieldsZeroBytes",
     [] {
       StreamWriter W;
       Block(W, 3, CharSet({{'A', 1}}), {1, 1});  // character set: half a code
       return W.Stream(3);
     },
     EFI_SUCCESS, std::string(3, '\0')},
    {"SingleSymbolCharSetOf511KeepsPreviousTable",
     [] {
       StreamWriter W;
       SingleSymbolBlock(W, 2, 'A');
       SingleSymbolBlock(W, 2, 511);
       return W.Stream(4);
     },
     EFI_SUCCESS, "AAAA"},
    {"SingleSymbolCharSetOf510KeepsPreviousTable",
     [] {
       StreamWriter W;
       SingleSymbolBlock(W, 1, 'B');
       SingleSymbolBlock(W, 1, 510);
       return W.Stream(2);
     },
     EFI_SUCCESS, "BB"},
    // Block 2's over-full character set keeps block 1's table (0: 'A', 1: 'B'), but each code
    // takes the bits block 2's lengths give: 2 for 'A', 1 for 'B'.
    {"OverFullCharSetKeepsPreviousTableWithNewLengths",
     [] {
       auto AB = CharSet({{'A', 1}, {'B', 1}});
       StreamWriter W;
       Block(W, 2, AB, {1, 1});
       W.Code(AB, 'A').Code(AB, 'B');
       Block(W, 3, CharSet({{'A', 2}, {'B', 1}, {'C', 1}, {'D', 1}, {'E', 2}}), {1, 1});  // total 2^17
       W.Bits(0b01, 2);                    // 'A', taking 2 bits
       W.Bits(0b1, 1);                     // 'B', taking 1 bit
       W.Bits(0b00, 2);                    // 'A'
       return W.Stream(5);
     },
     EFI_SUCCESS, "ABABA"},
    {"BlockCountOfZeroHolds65536Codes",
     [] {
       StreamWriter W;
       SingleSymbolBlock(W, 0, 'A');
       SingleSymbolBlock(W, 1, 'B');
       return W.Stream(65537);
     },
     EFI_SUCCESS, std::string(65536, 'A') + "B"},
    {"LiteralFillingOutputThenBadExtraSetStops",
     [] {
       StreamWriter W;
       SingleSymbolBlock(W, 1, 'A');
       W.Bits(1, 16).Bits(1, 5).Length(2);  // next block: extra set of one 2-bit code
       return W.Stream(1);
     },
     EFI_INVALID_PARAMETER, "A"},
    {"LiteralFillingOutputThenGoodBlockSucceeds",
     [] {
       StreamWriter W;
       SingleSymbolBlock(W, 1, 'A');
       SingleSymbolBlock(W, 1, 'B');
       return W.Stream(1);
     },
     EFI_SUCCESS, "A"},
    {"ZeroRunFieldOfZeroAfterThirdExtraLengthInsertsNone",
     [] {
       StreamWriter W;
       W.Bits(1, 16);
       W.Bits(4, 5).Length(1).Length(0).Length(0);
       W.Bits(0, 2);                       // zero run: none
       W.Length(1);                        // symbol 3: character length 1
       W.Bits('b' + 1, 9);                 // character count
       for (unsigned S = 0; S <= 'b'; ++S) {
         W.Bits(S >= 'a' ? 1 : 0, 1);      // 'a' and 'b' length 1, others 0
       }
       W.Bits(0, 5).Bits(0, 5);            // position set: single symbol 0
       W.Bits(1, 1);                       // 'b'
       return W.Stream(1);
     },
     EFI_SUCCESS, "b"},
    {"ZeroRunFieldOfTwoAfterThirdExtraLengthInsertsTwo",
     [] {
       StreamWriter W;
       W.Bits(1, 16);
       W.Bits(6, 5).Length(1).Length(0).Length(0);
       W.Bits(2, 2);                       // zero run: symbols 3 and 4
       W.Length(1);                        // symbol 5: character length 3
       W.Bits('h' + 1, 9);                 // character count
       for (unsigned S = 0; S <= 'h'; ++S) {
         W.Bits(S >= 'a' ? 1 : 0, 1);      // 'a'..'h' length 3, others 0
       }
       W.Bits(0, 5).Bits(0, 5);            // position set: single symbol 0
       W.Bits(2, 3);                       // 'c'
       return W.Stream(1);
     },
     EFI_SUCCESS, "c"},
    {"CharCountOf511StoresOnly510Lengths",
     [] {
       auto Chars = CharSet({{'A', 1}, {Copy256, 1}});
       StreamWriter W;
       W.Bits(2, 16);
       WriteFixedExtraSet(W);
       W.Bits(511, 9);                     // character count: one past the set
       for (unsigned S = 0; S < 510; ++S) {
         W.Code(tiano_test::FixedExtraLengths(), Chars[S] == 0 ? 0 : Chars[S] + 2);
       }
       W.Bits(0, 5).Bits(0, 5);            // position set: single symbol 0
       W.Code(Chars, 'A').Code(Chars, Copy256);
       return W.Stream(257);
     },
     EFI_SUCCESS, std::string(257, 'A')},
    {"UnaryLengthOf36TakesThirtyThreeBits",
     [] { return ExtraSetWithTwentiethLength([](StreamWriter &W) { W.Bits(7, 3).Ones(29).Bits(0, 1); }); },
     EFI_SUCCESS, "AAAAAA"},
    {"UnaryLengthOf36TakesTheThirtyThirdBitWhateverItIs",
     [] { return ExtraSetWithTwentiethLength([](StreamWriter &W) { W.Bits(7, 3).Ones(29).Bits(1, 1); }); },
     EFI_SUCCESS, "AAAAAA"},
    {"UnaryLengthOf35TakesThirtyTwoBits",
     [] { return ExtraSetWithTwentiethLength([](StreamWriter &W) { W.Length(35); }); }, EFI_SUCCESS,
     "AAAAAA"},
    {"ExtraLengthAbove16IsIgnored",
     [] {
       StreamWriter W;
       W.Bits(2, 16);
       W.Bits(19, 5).Length(1).Length(20).Length(0);  // symbol 1: length 20, not entered
       W.Bits(0, 2);
       for (unsigned S = 3; S < 19; ++S) {
         W.Length(5);
       }
       WriteCharLengths(W, LiteralAndCopy5);
       W.Bits(0, 5).Bits(0, 5);
       W.Code(LiteralAndCopy5, 'A').Code(LiteralAndCopy5, Copy5);
       return W.Stream(6);
     },
     EFI_SUCCESS, "AAAAAA"},
};

INSTANTIATE_TEST_SUITE_P(TianoDecompress, CraftedStream, ::testing::ValuesIn(Cases),
                         [](const auto &Info) { return std::string(Info.param.Name); });

TEST(TianoDecompress, OrigSizeZeroTouchesNeitherDestinationNorScratch) {
  std::vector<uint8_t> Stream = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};  // CompSize 2^32 - 1, OrigSize 0
  std::vector<uint8_t> Destination(16, 0xA5), Scratch(TianoScratchSize, 0x5A);
  EXPECT_EQ(DecompressTianoStream(Stream.data(), Destination.data(), Scratch.data()), EFI_SUCCESS);
  EXPECT_EQ(Destination, std::vector<uint8_t>(16, 0xA5));
  EXPECT_EQ(Scratch, std::vector<uint8_t>(TianoScratchSize, 0x5A));
}

TEST(TianoDecompress, PreviousScratchContentDoesNotMatter) {
  // A stale table of the first set the stream leaves alone must not show through.
  StreamWriter W;
  Block(W, 3, CharSet({{'A', 1}}), {1, 1});  // bad character set: block 1 yields zero bytes
  std::vector<uint8_t> Stream = W.Stream(3);
  std::mt19937 Random(7);
  for (int Fill : {0x00, 0xFF, -1}) {
    std::vector<uint8_t> Scratch(TianoScratchSize + 1);
    for (auto &B : Scratch) {
      B = Fill < 0 ? static_cast<uint8_t>(Random()) : static_cast<uint8_t>(Fill);
    }
    std::string Out(3, '.');
    // Offset by one byte: the scratch area need not be aligned.
    EXPECT_EQ(DecompressTianoStream(Stream.data(), Out.data(), Scratch.data() + 1), EFI_SUCCESS);
    EXPECT_EQ(Out, std::string(3, '\0'));
  }
}

// The stream flush against a page the process may not read, so that a byte read past
// Source + 8 + CompSize faults. Each shorter CompSize must decode as the full stream whose
// missing bytes are replaced by zeros.
TEST(TianoDecompress, ReadsNothingPastCompSizeAndTakesMissingBitsAsZeros) {
  StreamWriter W;
  W.Bits(3, 16);                           // 3 codes
  WriteFixedExtraSet(W);
  auto Chars = CharSet({{0, 1}, {'A', 1}});  // literal 0 has code 0
  WriteCharLengths(W, Chars);
  W.Bits(0, 5).Bits(0, 5);                 // position set: single symbol 0
  W.Code(Chars, 'A').Code(Chars, 'A').Code(Chars, 'A');
  std::vector<uint8_t> Full = W.Stream(3);
  long Page = sysconf(_SC_PAGESIZE);
  auto *Map = static_cast<uint8_t *>(
      mmap(nullptr, 2 * Page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(Map, MAP_FAILED);
  ASSERT_EQ(mprotect(Map + Page, Page, PROT_NONE), 0);
  for (size_t Kept = 0; Kept <= Full.size() - 8; ++Kept) {
    std::vector<uint8_t> Padded = Full;
    std::fill(Padded.begin() + 8 + Kept, Padded.end(), 0);
    DecodeResult Expected = Decode(Padded);

    uint8_t *Source = Map + Page - (8 + Kept);
    std::memcpy(Source, Full.data(), 8 + Kept);
    uint32_t CompSize = static_cast<uint32_t>(Kept);
    std::memcpy(Source, &CompSize, 4);
    std::string Out(3, '.');
    std::vector<uint8_t> Scratch(TianoScratchSize);
    EXPECT_EQ(DecompressTianoStream(Source, Out.data(), Scratch.data()), Expected.Status) << Kept;
    EXPECT_EQ(Out, Expected.Output) << Kept;
  }
  EXPECT_EQ(Decode(Full).Output, "AAA");
  munmap(Map, 2 * Page);
}

}  // namespace
