// The legacy identity stamp through the simulator: the bytes it leaves, the order and width of its
// stores inside one window, the images it leaves alone, and a repeated milestone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/report.h"
#include "tests/driver/legacy/legacy_fixture.h"

namespace sim {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

const std::vector<uint8_t> NameField = {'V', 'O', 'R', 'A', '_', 'P', 'R', 'O', 'J', 'E',
                                        'C', 'T', '_', 'N', 'A', 'M', 'E', 0x00, 0x00};

TEST(LegacyIdentityStamp, StampsTheReferenceImage) {
  Simulator S(BoardWithScript({"entry", "milestone-a"}));
  std::vector<uint8_t> Before = FSegmentBytes(S);
  S.Boot();
  EXPECT_EQ(FSegmentBytes(S), WithChanges(Before, {
                                                      {0xFE837, {0x64}},              // 0x16 - (0x4B + 0x35 + 0x32)
                                                      {0xFE839, {'K', '5', '2'}},     // identifier
                                                      {0xFE840, {0x19, 0x06,          // tag 0x0619
                                                                 'K', '5', '2',       // identifier again
                                                                 0xFE, 0x00, 0x02, 0x00, 0x00, 0xE1,
                                                                 0x00, 0x00, 0x00, 0x00, 0x00}},
                                                      {0xFE082, NameField},           // name, NUL, padding
                                                  }));
  EXPECT_THAT(S.Fw().Violations, IsEmpty());
}

TEST(LegacyIdentityStamp, StoresEachPlaceInOrderAndWidthInsideOneWindow) {
  Simulator S(BoardWithScript({"entry", "milestone-a"}));
  S.Boot();
  std::vector<LegacyEvent> Want = {Open(),
                                   Store8(0xFE839, 'K'), Store8(0xFE83A, '5'), Store8(0xFE83B, '2'),
                                   Store8(0xFE837, 0x64)};  // check byte after the characters
  const uint8_t Tail[] = {'K', '5', '2', 0xFE, 0x00, 0x02, 0x00, 0x00, 0xE1, 0, 0, 0, 0, 0};
  for (unsigned I = 0; I < sizeof Tail; ++I) {
    Want.push_back(Store8(0xFE842 + I, Tail[I]));  // 0xFE842 to 0xFE84F, one byte each, ascending
  }
  Want.push_back(Store16(0xFE840, 0x0619));  // then the tag as one 16-bit store
  for (unsigned I = 0; I < NameField.size(); ++I) {
    Want.push_back(Store8(0xFE082 + I, NameField[I]));
  }
  Want.push_back(Close());
  EXPECT_THAT(LegacyTraffic(S, "milestone-a"), ElementsAreArray(Want));
}

struct ImageCase {
  const char *Name;
  std::vector<FSegmentPatch> Patches;
  bool ServicesPresent;
  bool LocatesServices;
  std::vector<uint32_t> Unchanged;  // places that keep their bytes
  std::vector<uint32_t> Written;    // places that take the stamp
};

TEST(LegacyIdentityStamp, ActsOnlyOnASignedImageWithTheServices) {
  const std::vector<uint32_t> Bv = {0xFE837, 0xFE839, 0xFE83A, 0xFE83B};
  const std::vector<uint32_t> Record = {0xFE840, 0xFE842, 0xFE84A, 0xFE082, 0xFE093};
  const ImageCase Cases[] = {
      {"no $VOR", {{0xFE83C, {'$', 'V', 'O', 'X'}}}, true, false, Bv, {}},
      {"no $BV#", {{0xFE832, {'$', 'B', 'V', '!'}}}, true, true, Bv, Record},
      {"services absent", {}, false, true, Bv, {}},
  };
  for (const auto &C : Cases) {
    BoardDescription B = BoardWithScript({"entry", "milestone-a"});
    B.Legacy.Patches = C.Patches;
    B.Legacy.ServicesPresent = C.ServicesPresent;
    Simulator S(B);
    std::vector<uint8_t> Before = FSegmentBytes(S);
    S.Boot();
    std::vector<uint8_t> After = FSegmentBytes(S);
    for (uint32_t A : C.Unchanged) EXPECT_EQ(After[A - FSegmentBase], Before[A - FSegmentBase]) << C.Name << " " << A;
    for (uint32_t A : C.Written) EXPECT_NE(After[A - FSegmentBase], Before[A - FSegmentBase]) << C.Name << " " << A;
    if (C.Written.empty()) {
      EXPECT_EQ(After, Before) << C.Name;
      EXPECT_EQ(CallsOf(S, "OpenLegacyRegion") + CallsOf(S, "CloseLegacyRegion"), 0u) << C.Name;
    }
    EXPECT_EQ(LocateCalls(S, LegacyServicesProtocolGuid), C.LocatesServices ? 1u : 0u) << C.Name;
    EXPECT_THAT(S.Fw().Violations, IsEmpty()) << C.Name;
    // The report shows the unstamped places, whose bytes are not text.
    EXPECT_NO_THROW((void)BuildReport(S, false).dump()) << C.Name;
  }
}

// Both milestone-A runs and both ready-to-boot runs store values that depend on nothing they read
// back, so the image ends as one run of each leaves it.
TEST(LegacyPatches, RepeatedMilestonesLeaveTheImageAsOneRunOfEach) {
  std::vector<uint8_t> Once;
  {
    Simulator S(BoardWithScript({"entry", "milestone-a", "ready-to-boot"}));
    S.Boot();
    Once = FSegmentBytes(S);
  }
  Simulator S(BoardWithScript({"entry", "milestone-a", "milestone-a", "ready-to-boot", "ready-to-boot"}));
  S.Boot();
  EXPECT_EQ(FSegmentBytes(S), Once);
  EXPECT_EQ(CallsOf(S, "OpenLegacyRegion"), 4u);
  EXPECT_THAT(S.Fw().Violations, IsEmpty());
}

}  // namespace
}  // namespace sim
