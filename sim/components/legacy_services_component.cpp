#include "sim/components/legacy_services_component.h"

#include <cstring>

#include "sim/components/legacy_board.h"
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

}  // namespace sim
