// The registry text form of GUIDs, the one parser and formatter of the tree: what it accepts and
// refuses, the field order and byte order it stands for, and the host string forms over it.
#include <gtest/gtest.h>

#include <cstring>

#include "driver/platform/guid_text.h"
#include "sim/guid_string.h"

namespace {

// Every field differs from the others and from its own byte-swapped value, so a swapped field,
// a swapped byte or a digit out of place changes the result.
constexpr EFI_GUID Sample = {0x01234567, 0x89AB, 0xCDEF, {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE}};

TEST(GuidText, FormatsTheFieldsInTextOrderUpperCaseWithoutBraces) {
  EXPECT_EQ(sim::GuidText(Sample), "01234567-89AB-CDEF-1032-547698BADCFE");
  char Out[GuidTextLength + 1];
  std::memset(Out, '#', sizeof Out);
  FormatGuidText(Sample, Out);
  EXPECT_EQ(Out[GuidTextLength], '#');  // exactly 36 characters, no terminator
}

TEST(GuidText, TheTextStandsForTheStoredLittleEndianBytes) {
  // As firmware stores the sample: Data1, Data2 and Data3 little-endian, then Data4 as written.
  const uint8_t Stored[16] = {0x67, 0x45, 0x23, 0x01, 0xAB, 0x89, 0xEF, 0xCD,
                              0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
  auto G = sim::ParseGuid("01234567-89AB-CDEF-1032-547698BADCFE");
  ASSERT_TRUE(G.has_value());
  EXPECT_EQ(std::memcmp(&*G, Stored, 16), 0);
}

TEST(GuidText, ReadsRegistryTextAndRefusesAnythingElse) {
  struct Case {
    const char *Text;
    bool Taken;
  };
  const Case Cases[] = {
      {"01234567-89AB-CDEF-1032-547698BADCFE", true},
      {"{01234567-89AB-CDEF-1032-547698BADCFE}", true},
      {"01234567-89ab-cdef-1032-547698badcfe", true},    // lower case
      {"{01234567-89AB-CDEF-1032-547698BADCFE", false},  // one brace
      {"01234567-89AB-CDEF-1032-547698BADCFE}", false},
      {"[01234567-89AB-CDEF-1032-547698BADCFE]", false},
      {"01234567-89AB-CDEF-1032-547698BADCF", false},    // a digit short
      {"01234567-89AB-CDEF-1032-547698BADCFE0", false},  // a digit more
      {"0123456789AB-CDEF-1032-547698BADCFE-", false},   // hyphens out of place
      {"01234567-89AB-CDEF-10325-47698BADCFE", false},
      {"01234567+89AB-CDEF-1032-547698BADCFE", false},
      {"01234567-89AB-CDEF-1032-547698BADCFG", false},   // not a hex digit
      {"0x234567-89AB-CDEF-1032-547698BADCFE", false},
      {" 1234567-89AB-CDEF-1032-547698BADCFE", false},
      {"", false},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Text);
    EFI_GUID G = {0xAAAAAAAA, 0xBBBB, 0xCCCC, {1, 2, 3, 4, 5, 6, 7, 8}};
    const EFI_GUID Before = G;
    EXPECT_EQ(ParseGuidText(C.Text, std::strlen(C.Text), &G), C.Taken);
    if (C.Taken) {
      EXPECT_EQ(G, Sample);
    } else {
      EXPECT_EQ(G, Before);  // a refusal writes nothing
    }
  }
  // The length is the caller's: a string with a NUL inside is not a GUID.
  EXPECT_FALSE(sim::ParseGuid(std::string("01234567-89AB-CDEF-1032-547698BADCFE\0", 37)).has_value());
}

TEST(GuidText, FormattingThenReadingGivesTheSameGuid) {
  for (const EFI_GUID &G : {Sample, EFI_GUID{}, EFI_GUID{0xFFFFFFFF, 0xFFFF, 0xFFFF, {255, 255, 255, 255, 255, 255, 255, 255}},
                            EFI_GUID{0x0000000A, 0x00B0, 0x0C00, {0, 0, 0, 0, 0, 0, 0, 0x0D}}}) {
    auto Back = sim::ParseGuid(sim::GuidText(G));
    ASSERT_TRUE(Back.has_value());
    EXPECT_EQ(*Back, G) << sim::GuidText(G);
  }
}

// The compile-time form reads the same text as the run-time one.
static_assert(GuidFromText("01234567-89AB-CDEF-1032-547698BADCFE") == Sample);

}  // namespace
