// The legacy services model and its invariants: a store outside an open window is caught, a window
// left open by the notification that opened it is caught, and an injected failure of
// OpenLegacyRegion drops the stores that follow and marks them as its consequence.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driver/legacy/legacy_services.h"
#include "driver/platform/hardware_access.h"
#include "sim/components/legacy_services_component.h"
#include "sim/report.h"
#include "tests/driver/legacy/legacy_fixture.h"

namespace sim {
namespace {

using ::testing::Each;
using ::testing::Field;
using ::testing::IsEmpty;
using ::testing::SizeIs;

constexpr uint64_t CheckByte = 0xFE837;

// Stand-ins for a patch hook, each with one way of handling the window.
VOID EFIAPI StoresWithoutOpening(EFI_EVENT, VOID *) { PhysWrite8(CheckByte, 0xA5); }
VOID EFIAPI OpensButDoesNotClose(EFI_EVENT, VOID *) {
  OpenFSegment(LocateLegacyServices());
  PhysWrite8(CheckByte, 0xA5);
}
VOID EFIAPI OpensAndCloses(EFI_EVENT, VOID *) {
  LegacyServicesProtocol *Services = LocateLegacyServices();
  OpenFSegment(Services);
  PhysWrite8(CheckByte, 0xA5);
  CloseFSegment(Services);
}

struct WindowCase {
  const char *Name;
  EFI_EVENT_NOTIFY Hook;
  bool Stored;
  const char *ViolationKind;  // null: none
};

TEST(LegacyServices, CatchesAHookThatStoresOutsideTheWindowOrLeavesItOpen) {
  const WindowCase Cases[] = {
      {"stores without opening", StoresWithoutOpening, false, "fseg-store"},
      {"opens but does not close", OpensButDoesNotClose, true, "legacy-region"},
      {"opens and closes", OpensAndCloses, true, nullptr},
  };
  for (const auto &C : Cases) {
    Simulator S(EntryOnlyBoard());
    S.Boot();
    uint8_t Before = *S.Memory().Ram(CheckByte);
    EFI_EVENT Event = nullptr;
    ASSERT_EQ(S.Fw().RunAs(ImageOwner::Driver,
                           [&] { return S.Fw().CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, C.Hook, nullptr, nullptr, &Event); }),
              EFI_SUCCESS);
    (void)S.Fw().SignalEvent(Event);  // runs at once: the TPL is below TPL_CALLBACK
    S.Component<LegacyServicesComponent>()->EndOfBoot(S);
    EXPECT_EQ(*S.Memory().Ram(CheckByte), C.Stored ? 0xA5 : Before) << C.Name;
    if (C.ViolationKind == nullptr) {
      EXPECT_THAT(S.Fw().Violations, IsEmpty()) << C.Name;
    } else {
      ASSERT_THAT(S.Fw().Violations, SizeIs(1)) << C.Name;
      EXPECT_EQ(S.Fw().Violations[0].Kind, C.ViolationKind) << C.Name;
      EXPECT_FALSE(S.Fw().Violations[0].CausedByFault) << C.Name;
    }
  }
}

TEST(LegacyServices, AFailedOpenLeavesTheSegmentReadOnlyAndMarksTheDroppedStoresAsItsConsequence) {
  BoardDescription B = BoardWithScript({"entry", "milestone-a", "ready-to-boot"});
  B.Faults.push_back({"OpenLegacyRegion", 1, EFI_DEVICE_ERROR});  // the stamp's open only
  Simulator S(B);
  std::vector<uint8_t> Before = FSegmentBytes(S);
  S.Boot();
  // The stamp's 38 stores were all dropped; the descriptor's open worked.
  ASSERT_THAT(S.Fw().Violations, SizeIs(4 + 14 + 1 + 19));
  EXPECT_THAT(S.Fw().Violations, Each(Field(&Violation::CausedByFault, true)));
  EXPECT_THAT(S.Fw().Violations, Each(Field(&Violation::Kind, "fseg-store")));
  std::vector<uint8_t> After = FSegmentBytes(S);
  EXPECT_EQ(After[CheckByte - FSegmentBase], Before[CheckByte - FSegmentBase]);
  EXPECT_EQ(After[BuiltInOpticalRecord + 6 - FSegmentBase], 2);  // ControllerKind: IDE
  // The stamp still closed what it believed open; nothing is left open.
  EXPECT_EQ(CallsOf(S, "CloseLegacyRegion"), 2u);
  EXPECT_FALSE(S.Component<LegacyServicesComponent>()->WindowOpen());
  nlohmann::json Report = BuildReport(S, false);
  EXPECT_EQ(Report["violations"][0]["caused_by_injected_fault"], true);
}

}  // namespace
}  // namespace sim
