// What the identity stamp, the optical drive descriptor and the placeholder removal give when one
// of their calls fails.
#include "driver/platform/legacy_image_layout.h"
#include "sim/sweep/legacy_sweep_expectations.h"

#include "driver/platform/legacy_services_protocol.h"
#include "driver/platform/legacy_bios_protocol.h"
#include "driver/platform/device_path_protocol.h"
#include "driver/platform/uefi_services.h"
#include "sim/components/legacy_board.h"
#include "sim/sweep/sweep_outcomes.h"

namespace sim {

namespace {

using Problems = std::vector<std::string>;

// The descriptor record: "ODD$" at a 16-byte boundary of the F segment, and the fields that name
// the drive's channel and position.
constexpr uint32_t OpticalSignature = OpticalDriveSignature;
constexpr size_t DriveSelectOffset = offsetof(OpticalDriveDescriptor, DriveSelect);
constexpr size_t ChannelSelectOffset = offsetof(OpticalDriveDescriptor, ChannelSelect);

// The failed call's run touched neither the window, the F segment nor the BBS table.
Problems RunLeftTheLegacySideAlone(const SweepBoot &B, const SweepCase &C, bool TableReadAllowed) {
  Simulator &S = B.S;
  RunWindow W = FailedRun(S, C);
  Problems P;
  if (CallsIn(S, W, "OpenLegacyRegion") != 0) P.push_back("the window was opened");
  if (FSegmentStores(S, W) != 0) P.push_back("the F segment was stored to");
  if (!TableReadAllowed && CallsIn(S, W, "GetBbsInfo") != 0) P.push_back("the BBS table was read");
  if (CallsIn(S, W, "RemoveBbsEntry") != 0) P.push_back("a BBS entry was removed");
  return P;
}

// Stores and closes as in the boot without the fault, and the window closed at the end.
Problems StoresAndClosesAsUnfaulted(const SweepBoot &B, const SweepCase &C) {
  const Trace &U = Unfaulted(C).Log;
  Problems P;
  if (FSegmentStores(B.S.Log()) != FSegmentStores(U)) {
    P.push_back(std::to_string(FSegmentStores(B.S.Log())) + " F segment stores, " + std::to_string(FSegmentStores(U)) +
                " without the fault");
  }
  if (ReportCalls(B.Report, "CloseLegacyRegion") != ReportCalls(Unfaulted(C).Report, "CloseLegacyRegion")) {
    P.push_back("the window was not closed as often as without the fault");
  }
  return P;
}

// With the position unknown, the failed run stores channel 0 and drive 0 into an IDE drive's record.
Problems RecordNamesThePrimaryMaster(const SweepBoot &B, const SweepCase &C) {
  Simulator &S = B.S;
  std::vector<uint8_t> F = FSegmentBytes(S);
  RunWindow W = FailedRun(S, C);
  const auto &All = S.Log().All();
  for (size_t At = 0; At + ChannelSelectOffset < F.size(); At += 16) {
    uint32_t Signature = F[At] | F[At + 1] << 8 | F[At + 2] << 16 | static_cast<uint32_t>(F[At + 3]) << 24;
    if (Signature != OpticalSignature) continue;
    for (size_t I = W.Begin; I < W.End; ++I) {
      const TraceRecord &R = All[I];
      bool Select = R.Address == FSegmentBase + At + DriveSelectOffset || R.Address == FSegmentBase + At + ChannelSelectOffset;
      if (R.What == TraceRecord::Kind::MemWrite && Select && R.Value != 0) {
        return {"the run stored " + std::to_string(R.Value) + " at " + std::to_string(R.Address)};
      }
    }
    return {};
  }
  return {};
}

}  // namespace

std::vector<SweepExpectation> WithLegacyExpectations(std::vector<SweepExpectation> Rows) {
  const std::vector<SweepExpectation> Legacy = {
      {"OpenLegacyRegion", "", "not detected: the stores are made (the closed window drops them) and the window is closed",
       [](const SweepBoot &B, const SweepCase &C) {
         Problems P = StoresAndClosesAsUnfaulted(B, C);
         if (ReportAt(B.Report, "areas.legacy.window_open_at_end") != false) P.push_back("the window was left open");
         return P;
       }},
      {"CloseLegacyRegion", "", "not examined or retried: the stores are those of the boot without the fault",
       [](const SweepBoot &B, const SweepCase &C) { return StoresAndClosesAsUnfaulted(B, C); }},
      {"LocateProtocol", "", "no legacy services or no legacy BIOS: that run leaves the window, the F segment and the BBS table alone",
       [](const SweepBoot &B, const SweepCase &C) { return RunLeftTheLegacySideAlone(B, C, false); },
       {LegacyServicesProtocolGuid}},
      {"LocateProtocol", "notify EventGroupReadyToBoot", "no legacy BIOS: the descriptor is not filled",
       [](const SweepBoot &B, const SweepCase &C) { return RunLeftTheLegacySideAlone(B, C, false); },
       {EfiLegacyBiosProtocolGuid}},
      {"LocateProtocol", "notify EventLegacyBoot", "no legacy BIOS: nothing is removed",
       [](const SweepBoot &B, const SweepCase &C) { return RunLeftTheLegacySideAlone(B, C, false); },
       {EfiLegacyBiosProtocolGuid}},
      {"GetBbsInfo", "", "no table: that run writes and removes nothing",
       [](const SweepBoot &B, const SweepCase &C) { return RunLeftTheLegacySideAlone(B, C, true); }},
      {"RemoveBbsEntry", "", "not detected: the walk goes on to every later placeholder",
       [](const SweepBoot &B, const SweepCase &C) {
         if (B.S.Board().Legacy.Removal != BbsRemoval::Mark) {
           return Problems{};  // a compaction that failed leaves a different table to walk
         }
         size_t Got = ReportCalls(B.Report, "RemoveBbsEntry"), Want = ReportCalls(Unfaulted(C).Report, "RemoveBbsEntry");
         return Got == Want ? Problems{}
                            : Problems{std::to_string(Got) + " removals, " + std::to_string(Want) + " without the fault"};
       }},
      {"HandleProtocol", "notify EventGroupReadyToBoot", "no device path: position 0, the record describes the primary master",
       RecordNamesThePrimaryMaster,
       {EfiDevicePathProtocolGuid}},
  };
  Rows.insert(Rows.end(), Legacy.begin(), Legacy.end());
  return Rows;
}

}  // namespace sim
