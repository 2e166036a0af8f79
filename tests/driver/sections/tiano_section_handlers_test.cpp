// The Tiano section handlers on hand-built section headers: both forms, the GUID test, the size
// tests of get-info (and the same tests in decode), attributes and AuthenticationStatus.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "driver/sections/section_registry.h"
#include "driver/sections/tiano_decompress.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put(Bytes &B, uint64_t V, int N) {
  for (int I = 0; I < N; ++I) {
    B.push_back(static_cast<uint8_t>(V >> (8 * I)));
  }
}

Bytes GuidBytes(uint8_t LastByte = 0x79) {
  Bytes G(16);
  std::memcpy(G.data(), &TianoSectionGuid, 16);
  G[15] = LastByte;
  return G;
}

// A stream with one block whose sets are single symbols: OrigSize bytes 'Z', 6 bytes of bits.
Bytes ZStream(uint32_t OrigSize) {
  Bytes S;
  Put(S, 6, 4);                 // CompSize
  Put(S, OrigSize, 4);          // OrigSize
  // 16-bit count 0, extra: 0 / 0, char: 0 / 'Z' (0x5A), position: 0 / 0 = 56 bits
  uint64_t Bits = 0;
  Bits = (Bits << 16) | 0;      // codes: 65536
  Bits = (Bits << 10) | 0;      // extra set: single symbol 0
  Bits = (Bits << 18) | 'Z';    // character set: single symbol 'Z'
  Bits = (Bits << 10) | 0;      // position set: single symbol 0
  Bits <<= 64 - 54;
  for (int I = 0; I < 6; ++I) {
    S.push_back(static_cast<uint8_t>(Bits >> (56 - 8 * I)));
  }
  return S;
}

struct SectionFields {
  bool Extended = false;
  uint32_t Size = 0;            // 0: header + data
  Bytes Guid = GuidBytes();
  uint16_t DataOffset = 0;      // 0: right after the header
  uint16_t Attributes = 0x0001;
};

Bytes Section(const SectionFields &F, const Bytes &Data) {
  uint32_t Header = F.Extended ? 28 : 24;
  uint32_t Size = F.Size != 0 ? F.Size : Header + static_cast<uint32_t>(Data.size());
  Bytes B;
  Put(B, F.Extended ? 0xFFFFFF : Size, 3);      // Size
  Put(B, 0x02, 1);                              // Type: EFI_SECTION_GUID_DEFINED
  if (F.Extended) {
    Put(B, Size, 4);                            // ExtendedSize
  }
  B.insert(B.end(), F.Guid.begin(), F.Guid.end());  // SectionDefinitionGuid
  Put(B, F.DataOffset != 0 ? F.DataOffset : Header, 2);  // DataOffset
  Put(B, F.Attributes, 2);                      // Attributes
  B.insert(B.end(), Data.begin(), Data.end());
  return B;
}

struct InfoResult {
  EFI_STATUS Status;
  UINT32 Output = 0xEEEEEEEE, Scratch = 0xEEEEEEEE;
  UINT16 Attribute = 0xEEEE;
};

InfoResult Info(const Bytes &S) {
  InfoResult R;
  R.Status = TianoSectionInfo(S.data(), &R.Output, &R.Scratch, &R.Attribute);
  return R;
}

struct DecodeResult {
  EFI_STATUS Status;
  UINT32 Authentication = 0xEEEEEEEE;
  Bytes Output;
};

DecodeResult Decode(const Bytes &S, size_t OutputSize) {
  DecodeResult R;
  R.Output.assign(OutputSize, '.');
  Bytes Scratch(TianoScratchSize);
  VOID *Buffer = R.Output.data();
  R.Status = TianoSectionDecode(S.data(), &Buffer, Scratch.data(), &R.Authentication);
  EXPECT_EQ(Buffer, R.Output.data());
  return R;
}

TEST(TianoSectionInfo, ReportsOrigSizeScratchSizeAndAttributesInBothForms) {
  for (bool Extended : {false, true}) {
    SectionFields F;
    F.Extended = Extended;
    F.Attributes = 0xBEEF;
    InfoResult R = Info(Section(F, ZStream(300)));
    EXPECT_EQ(R.Status, EFI_SUCCESS);
    EXPECT_EQ(R.Output, 300u);
    EXPECT_EQ(R.Scratch, 13376u);
    EXPECT_EQ(R.Attribute, 0xBEEF);
  }
}

// Size tests over a standard section of 24 + 16 bytes with DataOffset 24: the stream fits when
// CompSize = S - 32 and not when CompSize = S - 31. Attributes are stored before the tests.
TEST(TianoSectionInfo, SizeTestsRejectStreamsLongerThanTheData) {
  struct Case {
    const char *Name;
    uint32_t SectionSize;
    uint16_t DataOffset;
    uint32_t CompSize;
    EFI_STATUS Status;
  } Cases[] = {
      {"CompSizeIsSizeMinus32", 40, 24, 8, EFI_SUCCESS},
      {"CompSizeIsSizeMinus31", 40, 24, 9, EFI_INVALID_PARAMETER},
      {"CompSizeNearTwoToThe32DoesNotWrap", 40, 24, 0xFFFFFFF8, EFI_INVALID_PARAMETER},
      {"CompSizeAllOnes", 40, 24, 0xFFFFFFFF, EFI_INVALID_PARAMETER},
      {"SevenDataBytes", 31, 24, 0, EFI_INVALID_PARAMETER},
      {"EightDataBytes", 32, 24, 0, EFI_SUCCESS},
      {"DataOffsetPastSection", 40, 41, 0, EFI_INVALID_PARAMETER},
  };
  for (const Case &C : Cases) {
    Bytes Data;
    Put(Data, C.CompSize, 4);                   // CompSize
    Put(Data, 5, 4);                            // OrigSize
    Data.resize(64, 0);                         // readable bytes past the section
    SectionFields F;
    F.Size = C.SectionSize;
    F.DataOffset = C.DataOffset;
    F.Attributes = 0x0042;
    Bytes S = Section(F, Data);
    InfoResult R = Info(S);
    EXPECT_EQ(R.Status, C.Status) << C.Name;
    EXPECT_EQ(R.Attribute, 0x0042) << C.Name;
    if (C.Status != EFI_SUCCESS) {
      EXPECT_EQ(R.Output, 0xEEEEEEEE) << C.Name;
      DecodeResult D = Decode(S, 8);
      EXPECT_EQ(D.Status, EFI_INVALID_PARAMETER) << C.Name;  // decode repeats the size tests
      EXPECT_EQ(D.Authentication, 0u) << C.Name;
      EXPECT_EQ(D.Output, Bytes(8, '.')) << C.Name;
    }
  }
}

TEST(TianoSectionInfo, ExtendedFormTakesSizeFromExtendedSize) {
  SectionFields F;
  F.Extended = true;
  Bytes Stream = ZStream(3);
  F.Size = 28 + static_cast<uint32_t>(Stream.size()) - 1;  // one byte short of the stream
  EXPECT_EQ(Info(Section(F, Stream)).Status, EFI_INVALID_PARAMETER);
  F.Size += 1;
  EXPECT_EQ(Info(Section(F, Stream)).Status, EFI_SUCCESS);
}

TEST(TianoSectionHandlers, GuidDifferingInLastByteIsRejectedWithNothingWritten) {
  SectionFields F;
  F.Guid = GuidBytes(0x78);
  Bytes S = Section(F, ZStream(3));
  InfoResult I = Info(S);
  EXPECT_EQ(I.Status, EFI_INVALID_PARAMETER);
  EXPECT_EQ(I.Attribute, 0xEEEE);
  EXPECT_EQ(I.Output, 0xEEEEEEEE);
  EXPECT_EQ(I.Scratch, 0xEEEEEEEE);
  DecodeResult D = Decode(S, 3);
  EXPECT_EQ(D.Status, EFI_INVALID_PARAMETER);
  EXPECT_EQ(D.Authentication, 0xEEEEEEEE);
  EXPECT_EQ(D.Output, Bytes(3, '.'));
}

TEST(TianoSectionHandlers, NullSectionIsRejected) {
  UINT32 A, B;
  UINT16 C;
  EXPECT_EQ(TianoSectionInfo(nullptr, &A, &B, &C), EFI_INVALID_PARAMETER);
  VOID *Out = nullptr;
  EXPECT_EQ(TianoSectionDecode(nullptr, &Out, nullptr, &A), EFI_INVALID_PARAMETER);
}

TEST(TianoSectionDecode, DecodesIntoTheCallersBufferInBothForms) {
  for (bool Extended : {false, true}) {
    SectionFields F;
    F.Extended = Extended;
    DecodeResult D = Decode(Section(F, ZStream(5)), 5);
    EXPECT_EQ(D.Status, EFI_SUCCESS);
    EXPECT_EQ(D.Authentication, 0u);
    EXPECT_EQ(D.Output, Bytes(5, 'Z'));
  }
}

TEST(TianoSectionDecode, SetsAuthenticationStatusEvenWhenDecodingFails) {
  Bytes Stream = {
      3, 0, 0, 0,                               // CompSize 3
      4, 0, 0, 0,                               // OrigSize 4
      0x00, 0x00,                               // block of 65536 codes
      0x09,                                     // extra set: count 00001, length 001: half a code
  };
  DecodeResult D = Decode(Section({}, Stream), 4);
  EXPECT_EQ(D.Status, EFI_INVALID_PARAMETER);
  EXPECT_EQ(D.Authentication, 0u);
  EXPECT_EQ(D.Output, Bytes(4, '.'));
}

}  // namespace
