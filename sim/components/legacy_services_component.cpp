#include "sim/components/legacy_services_component.h"

#include <cstring>

#include "sim/components/legacy_board.h"
#include "sim/components/legacy_report.h"
#include "sim/efi_names.h"
#include "sim/report.h"
#include "sim/simulator.h"

namespace sim {

using nlohmann::json;

void LegacyServicesComponent::Attach(Simulator &S) {
  Model = &S.Models().Legacy;
  Model->Install(S.Plan().Legacy);
  // Stores dropped while an open has failed by an injected fault are that fault's consequence.
  auto Previous = S.Memory().OnDroppedStore;
  S.Memory().OnDroppedStore = [this, &S, Previous](uint64_t Address, unsigned Bytes, uint64_t Value) {
    if (Model->OpenFailedByFault() && Address >= FSegmentBase && Address < FSegmentBase + FSegmentSize) {
      S.Fw().AddViolation("fseg-store",
                          "store of " + std::to_string(Bytes) + " byte(s) " + HexValue(Value) + " at " +
                              HexValue(Address) + " dropped: OpenLegacyRegion had failed (injected)",
                          true);
      return;
    }
    if (Previous) {
      Previous(Address, Bytes, Value);
    }
  };
}

void LegacyServicesComponent::CheckWindowPairs(Simulator &S) {
  std::string Where = "before the first step";
  std::string Step;
  bool WindowCalledOpen = false;
  std::string OpenedIn;
  auto LeftOpen = [&] {
    S.Fw().AddViolation("legacy-region", "the F-segment window opened in " + OpenedIn +
                                             " was not closed before it returned");
    WindowCalledOpen = false;
  };
  for (const auto &R : S.Log().All()) {
    if (R.What == TraceRecord::Kind::Step || R.What == TraceRecord::Kind::Notify) {
      if (WindowCalledOpen) {
        LeftOpen();
      }
      if (R.What == TraceRecord::Kind::Step) {
        Step = R.Name;
        Where = "step " + Step;
      } else {
        Where = FunctionName(reinterpret_cast<const void *>(R.Args[2])) + " (during " + Step + ")";
      }
    } else if (R.What == TraceRecord::Kind::Call && R.Name == "OpenLegacyRegion") {
      if (WindowCalledOpen) {
        S.Fw().AddViolation("legacy-region", "OpenLegacyRegion called again in " + Where + " while the window was open");
      }
      WindowCalledOpen = true;
      OpenedIn = Where;
    } else if (R.What == TraceRecord::Kind::Call && R.Name == "CloseLegacyRegion") {
      if (!WindowCalledOpen) {
        S.Fw().AddViolation("legacy-region", "CloseLegacyRegion called in " + Where + " without an open");
      }
      WindowCalledOpen = false;
    }
  }
  if (WindowCalledOpen) {
    LeftOpen();
  }
}

void LegacyServicesComponent::EndOfBoot(Simulator &S) { CheckWindowPairs(S); }

void LegacyServicesComponent::Report(Simulator &S, json &Report) {
  const uint8_t *Now = S.Memory().Ram(FSegmentBase);
  const uint8_t *Initial = Model->InitialImage();
  const LegacyBoard &Board = S.Board().Legacy;
  Report["fsegment"] = {{"image", Board.ImagePath.empty() ? "built-in" : Board.ImagePath},
                        {"services_installed", Board.ServicesPresent},
                        {"window_open_at_end", Model->WindowOpen()},
                        {"changes", FSegmentChanges(Initial, Now)}};
  Report["legacy_identity"] = DecodeLegacyIdentity(Now);
  Report["optical_drive_descriptor"] = DecodeOpticalDriveDescriptor(Initial, Now);

  json Calls = json::array();
  for (const auto &R : Model->Removals()) {
    json C = {{"index", R.Index}, {"status", StatusName(R.Status)}};
    if (R.Injected) C["injected"] = true;
    if (R.HasEntry) {
      const BBS_TABLE &E = R.Entry;
      C["entry"] = {{"bus", HexValue(E.Bus)},
                    {"device", HexValue(E.Device)},
                    {"function", HexValue(E.Function)},
                    {"device_type", HexValue(E.DeviceType)}};
    }
    Calls.push_back(C);
  }
  unsigned LeftAbove = 0;
  if (const models::LegacyBios &Bios = S.Models().Bios; Bios.Table() != nullptr) {
    for (UINT16 I = 256; I < Bios.Count(); ++I) {
      const BBS_TABLE &E = Bios.Table()[I];
      LeftAbove += E.Bus == 0xFF && E.Device == 0xFF && E.Function == 0xFF && E.BootPriority != models::BbsIgnoreEntry;
    }
  }
  Report["bbs_removals"] = {{"mode", Board.Removal == BbsRemoval::Mark ? "mark" : "compact"},
                            {"calls", Calls},
                            {"placeholders_left_at_index_256_or_above", LeftAbove}};
}

void LegacyServicesComponent::RenderText(const json &Report, std::ostream &Out) {
  if (Report.contains("fsegment")) {
    RenderLegacyText(Report, Out);
  }
}

}  // namespace sim
