#include "sim/components/legacy_services.h"

#include <cstring>

#include "sim/components/legacy_bios.h"
#include "sim/components/legacy_report.h"
#include "sim/efi_names.h"
#include "sim/report.h"
#include "sim/simulator.h"

namespace sim {

using nlohmann::json;

namespace {

LegacyServicesComponent &Self(Simulator &S) { return *S.Component<LegacyServicesComponent>(); }

size_t TraceCall(Simulator &S, const char *Name, std::vector<uint64_t> Args, std::string Detail) {
  TraceRecord R;
  R.Name = Name;
  R.Args = std::move(Args);
  R.Detail = std::move(Detail);
  return S.Log().Add(std::move(R));
}

void Finish(Simulator &S, size_t Index, EFI_STATUS Status, bool Injected) {
  S.Log().At(Index).Status = Status;
  S.Log().At(Index).Injected = Injected;
}

// The chipset opens the F segment as one granule: any range inside it opens all of it.
bool InsideFSegment(UINT32 Start, UINT32 Length) {
  return Start >= FSegmentBase && Length != 0 && uint64_t{Start} + Length <= FSegmentBase + FSegmentSize;
}

}  // namespace

void LegacyServicesComponent::Attach(Simulator &S) {
  const LegacyBoard &Board = S.Board().Legacy;
  Initial = InitialFSegment(Board);
  std::memcpy(S.Memory().Ram(FSegmentBase), Initial.data(), Initial.size());
  // Stores dropped while an open has failed by an injected fault are that fault's consequence.
  auto Previous = S.Memory().OnDroppedStore;
  S.Memory().OnDroppedStore = [this, &S, Previous](uint64_t Address, unsigned Bytes, uint64_t Value) {
    if (OpenFailedByFault && Address >= FSegmentBase && Address < FSegmentBase + FSegmentSize) {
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
  Interface.RemoveBbsEntry = RemoveBbsEntry;
  Interface.OpenLegacyRegion = OpenLegacyRegion;
  Interface.CloseLegacyRegion = CloseLegacyRegion;
  if (Board.ServicesPresent) {
    EFI_HANDLE H = nullptr;
    (void)S.Fw().InstallProtocolInterface(&H, LegacyServicesProtocolGuid, &Interface);
  }
}

void LegacyServicesComponent::SetWindow(Simulator &S, bool NowOpen) {
  Open = NowOpen;
  S.Memory().SetWriteProtect(FSegmentBase, FSegmentSize, !NowOpen);
}

EFI_STATUS EFIAPI LegacyServicesComponent::OpenLegacyRegion(UINT32 RegionStart, UINT32 RegionLength, UINT32 *Output1,
                                                            UINT32 *Output2) {
  Simulator &S = Simulator::Active();
  LegacyServicesComponent &C = Self(S);
  size_t Index = TraceCall(S, "OpenLegacyRegion",
                           {RegionStart, RegionLength, reinterpret_cast<uint64_t>(Output1),
                            reinterpret_cast<uint64_t>(Output2)},
                           HexValue(RegionStart) + ", " + HexValue(RegionLength));
  if (auto Fault = S.Fw().Faults.Next("OpenLegacyRegion")) {
    // The register write did not happen: the segment stays read-only.
    C.OpenFailedByFault = true;
    Finish(S, Index, *Fault, true);
    return *Fault;
  }
  if (!InsideFSegment(RegionStart, RegionLength)) {
    Finish(S, Index, EFI_INVALID_PARAMETER, false);
    return EFI_INVALID_PARAMETER;
  }
  C.SetWindow(S, true);
  // The output words report the granule that was opened.
  if (Output1 != nullptr) *Output1 = static_cast<UINT32>(FSegmentBase);
  if (Output2 != nullptr) *Output2 = static_cast<UINT32>(FSegmentSize);
  Finish(S, Index, EFI_SUCCESS, false);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI LegacyServicesComponent::CloseLegacyRegion(UINT32 RegionStart, UINT32 RegionLength) {
  Simulator &S = Simulator::Active();
  LegacyServicesComponent &C = Self(S);
  size_t Index = TraceCall(S, "CloseLegacyRegion", {RegionStart, RegionLength},
                           HexValue(RegionStart) + ", " + HexValue(RegionLength));
  C.OpenFailedByFault = false;
  if (auto Fault = S.Fw().Faults.Next("CloseLegacyRegion")) {
    Finish(S, Index, *Fault, true);
    return *Fault;
  }
  if (!InsideFSegment(RegionStart, RegionLength)) {
    Finish(S, Index, EFI_INVALID_PARAMETER, false);
    return EFI_INVALID_PARAMETER;
  }
  C.SetWindow(S, false);
  Finish(S, Index, EFI_SUCCESS, false);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI LegacyServicesComponent::RemoveBbsEntry(LegacyServicesProtocol *This, UINT8 EntryIndex) {
  Simulator &S = Simulator::Active();
  LegacyServicesComponent &C = Self(S);
  size_t Index = TraceCall(S, "RemoveBbsEntry", {reinterpret_cast<uint64_t>(This), EntryIndex},
                           std::to_string(EntryIndex));
  BbsRemovalRecord Record;
  Record.RawIndex = EntryIndex;
  auto *Bios = S.Component<LegacyBiosComponent>();
  if (auto Fault = S.Fw().Faults.Next("RemoveBbsEntry")) {
    Record.Status = *Fault;
    Record.Injected = true;
  } else if (This != &C.Interface || Bios == nullptr || EntryIndex >= Bios->Count()) {
    Record.Status = EFI_INVALID_PARAMETER;
  } else {
    BBS_TABLE *Entry = &Bios->Table()[EntryIndex];
    Record.Entry.assign(reinterpret_cast<uint8_t *>(Entry), reinterpret_cast<uint8_t *>(Entry) + sizeof *Entry);
    if (S.Board().Legacy.Removal == BbsRemoval::Mark) {
      Entry->BootPriority = BbsIgnoreEntry;
    } else {
      Bios->Compact(EntryIndex);
    }
  }
  Finish(S, Index, Record.Status, Record.Injected);
  C.Removed.push_back(std::move(Record));
  return C.Removed.back().Status;
}

// Calls are matched by name whatever status they returned, so a failed open also needs a close.
// For the records step A, open, step B, close, two violations result: the window of A was left
// open, and the close in B had no open.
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
      // A repeated open overwrites the place, so a later left-open violation names the latest
      // open.
      OpenedIn = Where;
    } else if (R.What == TraceRecord::Kind::Call && R.Name == "CloseLegacyRegion") {
      if (!WindowCalledOpen) {
        S.Fw().AddViolation("legacy-region", "CloseLegacyRegion called in " + Where + " without an open");
      }
      WindowCalledOpen = false;
    }
  }
  // No record follows the last step or notification to trigger the check in the loop, so a window
  // still open there is caught here.
  if (WindowCalledOpen) {
    LeftOpen();
  }
}

void LegacyServicesComponent::EndOfBoot(Simulator &S) { CheckWindowPairs(S); }

void LegacyServicesComponent::Report(Simulator &S, json &Report) {
  const uint8_t *Now = S.Memory().Ram(FSegmentBase);
  const LegacyBoard &Board = S.Board().Legacy;
  Report["fsegment"] = {{"image", Board.ImagePath.empty() ? "built-in" : Board.ImagePath},
                        {"services_installed", Board.ServicesPresent},
                        {"window_open_at_end", Open},
                        {"changes", FSegmentChanges(Initial.data(), Now)}};
  Report["legacy_identity"] = DecodeLegacyIdentity(Now);
  Report["optical_drive_descriptor"] = DecodeOpticalDriveDescriptor(Initial.data(), Now);

  json Calls = json::array();
  for (const auto &R : Removed) {
    json C = {{"index", R.RawIndex}, {"status", StatusName(R.Status)}};
    if (R.Injected) C["injected"] = true;
    if (!R.Entry.empty()) {
      BBS_TABLE E;
      std::memcpy(&E, R.Entry.data(), sizeof E);
      C["entry"] = {{"bus", HexValue(E.Bus)},
                    {"device", HexValue(E.Device)},
                    {"function", HexValue(E.Function)},
                    {"device_type", HexValue(E.DeviceType)}};
    }
    Calls.push_back(C);
  }
  unsigned LeftAbove = 0;
  if (auto *Bios = S.Component<LegacyBiosComponent>()) {
    for (UINT16 I = 256; I < Bios->Count(); ++I) {
      const BBS_TABLE &E = Bios->Table()[I];
      LeftAbove += E.Bus == 0xFF && E.Device == 0xFF && E.Function == 0xFF && E.BootPriority != BbsIgnoreEntry;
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
