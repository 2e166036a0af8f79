// The Setup record's size rule and the LastSsdState mirror.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driver/platform/setup_variable.h"
#include "sim/simulator.h"
#include "tests/support/boot_helpers.h"

namespace sim {
namespace {

using ::testing::SizeIs;

// Boots a simulated board whose script runs the entry point and then a legacy boot, and checks how
// the Setup byte at SsdStateOffset reaches the LastSsdState variable. Two builders supply the
// board and the Setup bytes. The tests then judge the boot by the variable store, through
// FindVariable, and by the logged service calls with their arguments and status.
BoardDescription LegacyBootWithSetup(std::optional<std::vector<uint8_t>> Setup) {
  BoardDescription B = BoardWithScript({"entry", "legacy-boot"});
  B.Setup = std::move(Setup);
  return B;
}

// A record too short to reach SsdStateOffset stays all zero, since the store would run past the
// vector.
std::vector<uint8_t> SetupOfSize(size_t Size, uint8_t SsdState) {
  std::vector<uint8_t> Bytes(Size, 0);
  if (Size > SsdStateOffset) {
    Bytes[SsdStateOffset] = SsdState;
  }
  return Bytes;
}

TEST(SetupRecord, OnlyARecordOfExactly1009BytesIsRead) {
  struct Case {
    size_t Size;
    bool Mirrored;
  };
  // One byte less and one byte more are both refused, so the size is an exact match and not a
  // minimum.
  for (const Case &C : {Case{1008, false}, Case{1009, true}, Case{1010, false}}) {
    Simulator S(LegacyBootWithSetup(SetupOfSize(C.Size, 0x42)));
    S.Boot();
    EXPECT_EQ(FindVariable(S, u"LastSsdState", EfiGlobalVariableGuid).has_value(), C.Mirrored) << C.Size;
    auto Reads = S.Log().Calls("GetVariable");
    ASSERT_THAT(Reads, SizeIs(1));
    EXPECT_EQ(Reads[0].Args[2], 0u) << "attributes are not requested";
    // GetVariable takes five arguments, so index 5 is an extra slot of the log.
    EXPECT_EQ(Reads[0].Args[5], 1009u) << "DataSize on entry";
  }
}

TEST(LastSsdState, CopiesEveryValueOfByte500Unchanged) {
  // The counter is wider than a byte: a uint8_t would wrap from 255 to 0 and the loop would not
  // end.
  for (unsigned Value = 0; Value < 256; ++Value) {
    Simulator S(LegacyBootWithSetup(SetupOfSize(1009, static_cast<uint8_t>(Value))));
    S.Boot();
    auto Var = FindVariable(S, u"LastSsdState", EfiGlobalVariableGuid);
    ASSERT_TRUE(Var.has_value()) << Value;
    EXPECT_EQ(Var->Attributes, 6u);
    ASSERT_THAT(Var->Data, SizeIs(1));
    ASSERT_EQ(Var->Data[0], Value);
  }
}

TEST(LastSsdState, NoSetupVariableMeansNoMirror) {
  Simulator S(LegacyBootWithSetup(std::nullopt));
  S.Boot();
  EXPECT_FALSE(FindVariable(S, u"LastSsdState", EfiGlobalVariableGuid).has_value());
  EXPECT_THAT(S.Log().Calls("SetVariable"), SizeIs(1));  // only "GNVS_PTR"
}

TEST(LastSsdState, EachLegacyBootSignalWritesTheValueStoredThen) {
  Simulator S(LegacyBootWithSetup(SetupOfSize(1009, 7)));
  S.Boot();
  S.Fw().StoreVariable(u"Setup", SetupVariableGuid, 7, SetupOfSize(1009, 9));
  S.RunStep({"legacy-boot"});
  auto Writes = S.Log().Calls("SetVariable");
  // One write is GNVS_PTR and two are mirrors, one for each legacy boot; StoreVariable adds no
  // logged call.
  ASSERT_THAT(Writes, SizeIs(3));
  EXPECT_EQ(FindVariable(S, u"LastSsdState", EfiGlobalVariableGuid)->Data[0], 9);
}

TEST(LastSsdState, AFirmwareThatRefusesTheNameStillSeesTheCall) {
  BoardDescription B = LegacyBootWithSetup(SetupOfSize(1009, 3));
  B.Firmware = {"ovmf", true};
  Simulator S(B);
  S.Boot();
  auto Writes = S.Log().Calls("SetVariable");
  ASSERT_THAT(Writes, SizeIs(2));
  EXPECT_EQ(Writes[1].Status, EFI_INVALID_PARAMETER);
  EXPECT_EQ(Writes[1].Args[2], 6u);
  EXPECT_EQ(Writes[1].Args[3], 1u);
  EXPECT_FALSE(FindVariable(S, u"LastSsdState", EfiGlobalVariableGuid).has_value());
}

TEST(LastSsdState, AFailedWriteIsNotRetried) {
  BoardDescription B = LegacyBootWithSetup(SetupOfSize(1009, 3));
  // The 2 picks the second SetVariable call, which is the mirror after GNVS_PTR; a retry would be
  // logged as a third.
  B.Faults.push_back({"SetVariable", 2, EFI_DEVICE_ERROR});
  Simulator S(B);
  S.Boot();
  EXPECT_THAT(S.Log().Calls("SetVariable"), SizeIs(2));
}

}  // namespace
}  // namespace sim
