// The rendezvous's part of the report, read from the trace, the models and the firmware's event
// records.
#include "sim/components/storage_readiness.h"

#include <set>

#include "driver/platform/controller_ready_protocol.h"
#include "driver/platform/storage_ready_group.h"

#include "sim/components/pci_io_provider.h"
#include "sim/efi_names.h"
#include "sim/report.h"
#include "sim/simulator.h"

namespace sim {

using nlohmann::json;

namespace {

std::string TargetName(const models::ReadyTargetPlan &T) {
  return T.OnPciFunction ? FormatLocation({T.At.Bus, T.At.Device, T.At.Function}) : "no-pci-io";
}

std::string HandleName(Simulator &S, EFI_HANDLE H) {
  auto *P = S.Component<PciIoProvider>();
  auto L = P == nullptr ? std::nullopt : P->LocationOf(H);
  return L ? FormatLocation(*L) : "handle " + std::to_string(S.Fw().HandleId(H));
}

}  // namespace

void StorageReadiness::Attach(Simulator &S) {
  S.Models().Readiness.Install(S.Plan().Readiness);
  S.Models().Peer.Install(S.Plan().Peer);
  S.Models().Group.Install(S.Plan().Group);
}

// The rendezvous and its group signal as the firmware sees them: the rendezvous is the driver's
// event registered for readiness installations, the group-signal event the driver's event in the
// storage-ready group. Ids of the firmware's event records.
std::set<uint64_t> RendezvousEventIds(Simulator &S) {
  std::set<uint64_t> Ids;
  for (const auto &Reg : S.Fw().Registrations()) {
    if (Reg->Event != nullptr && Reg->Event->Owner == ImageOwner::Driver &&
        GuidEquals(Reg->Protocol, ControllerReadyProtocolGuid)) {
      Ids.insert(Reg->Event->Id);
    }
  }
  return Ids;
}

namespace {

bool InStorageReadyGroup(const EventRecord &E) {
  return E.Owner == ImageOwner::Driver && E.Group && GuidEquals(*E.Group, StorageReadyGroupGuid);
}

std::set<uint64_t> GroupSignalEventIds(Simulator &S) {
  std::set<uint64_t> Ids;
  for (const auto &E : S.Fw().Events()) {
    if (InStorageReadyGroup(*E)) Ids.insert(E->Id);
  }
  return Ids;
}

// The rendezvous completes by closing its own event: the one whose notification it is running.
bool ClosesRendezvous(Simulator &S, const std::set<uint64_t> &Rendezvous, uint64_t Event) {
  const EventRecord *E = S.Fw().FindEvent(reinterpret_cast<EFI_EVENT>(Event));
  return E != nullptr && Rendezvous.count(E->Id) != 0;
}

}  // namespace

unsigned RendezvousCompletions(Simulator &S) {
  const std::set<uint64_t> Rendezvous = RendezvousEventIds(S);
  unsigned N = 0;
  for (const auto &C : S.Log().Calls("CloseEvent")) {
    N += ClosesRendezvous(S, Rendezvous, C.Args[0]) ? 1 : 0;
  }
  return N;
}

void StorageReadiness::Report(Simulator &S, json &Out) {
  json Installs = json::array();
  const models::ControllerReadiness &Readiness = S.Models().Readiness;
  for (const auto &I : Readiness.Installations()) {
    Installs.push_back({{"target", TargetName(Readiness.Plan().Targets[I.Target])},
                        {"handle", S.Fw().HandleId(I.Handle)},
                        {"reinstalled", I.Reinstalled},
                        {"tpl", I.Tpl},
                        {"step", I.Step}});
  }
  // Walk the trace: the rendezvous's notifications, its completion, the connect and the signal.
  json Runs = json::array();
  json Connected = json::array();
  json Queries = json::array();
  std::string Step, CompletedDuring;
  unsigned PeerQueries = 0, Signals = 0, GroupEventsClosed = 0;
  bool InRendezvous = false;
  const std::set<uint64_t> Rendezvous = RendezvousEventIds(S);
  const std::set<uint64_t> GroupSignal = GroupSignalEventIds(S);
  for (const auto &R : S.Log().All()) {
    if (R.What == TraceRecord::Kind::Step) {
      Step = R.Name;
      InRendezvous = false;
      continue;
    }
    if (R.What == TraceRecord::Kind::Notify) {
      // The group-signal event's empty notification runs nested inside the rendezvous's own.
      if (GroupSignal.count(R.Args[0]) != 0) {
        continue;
      }
      InRendezvous = Rendezvous.count(R.Args[0]) != 0;
      if (InRendezvous) {
        Runs.push_back({{"during_step", Step}, {"handles_taken", 0}, {"locate_handle_statuses", json::array()}});
      }
      continue;
    }
    if (R.What != TraceRecord::Kind::Call || !InRendezvous) {
      continue;
    }
    if (R.Name == "LocateHandle") {
      Runs.back()["locate_handle_statuses"].push_back(StatusName(R.Status));
      if (R.Status == EFI_SUCCESS) Runs.back()["handles_taken"] = Runs.back()["handles_taken"].get<unsigned>() + 1;
    } else if (R.Name == "PeerQuery") {
      ++PeerQueries;
    } else if (R.Name == "CloseEvent" && R.Status == EFI_SUCCESS && ClosesRendezvous(S, Rendezvous, R.Args[0])) {
      CompletedDuring = Step;
    } else if (R.Name == "PlatformHandleQuery") {
      Queries.push_back({{"mode", R.Args[1]}, {"type", R.Args[2]}, {"status", StatusName(R.Status)},
                         {"injected", R.Injected}, {"detail", R.Detail}});
    } else if (R.Name == "ConnectController") {
      auto *H = reinterpret_cast<EFI_HANDLE>(R.Args[0]);
      Connected.push_back({{"controller", HandleName(S, H)}, {"driver_images", HexValue(R.Args[1])},
                           {"remaining_path", HexValue(R.Args[2])}, {"recursive", R.Args[3] != 0},
                           {"status", StatusName(R.Status)}});
    } else if (R.Name == "SignalEvent" || R.Name == "CloseEvent") {
      EventRecord *E = S.Fw().FindEvent(reinterpret_cast<EFI_EVENT>(R.Args[0]));
      if (E != nullptr && InStorageReadyGroup(*E)) {
        (R.Name == "SignalEvent" ? Signals : GroupEventsClosed) += R.Status == EFI_SUCCESS ? 1 : 0;
      }
    }
  }
  json GroupEvents = json::array();
  for (const auto &E : S.Fw().Events()) {
    if (InStorageReadyGroup(*E)) {
      GroupEvents.push_back({{"type", HexValue(E->Type)}, {"tpl", E->Tpl},
                             {"notify", FunctionName(reinterpret_cast<const void *>(E->Notify))},
                             {"closed", E->Closed}, {"runs", E->Runs}});
    }
  }
  json Members = json::array();
  const models::StorageReadyGroup &Group = S.Models().Group;
  for (UINTN I = 0; I < Group.Count(); ++I) {
    const models::GroupMemberState &M = Group.Member(I);
    json Ran = json::array();
    for (UINTN R = 0; R < M.Runs && R < models::MemberRunCapacity; ++R) Ran.push_back(M.RanDuring[R]);
    Members.push_back({{"tpl", M.Tpl}, {"runs", M.Runs}, {"ran_during", Ran}});
  }
  Out["storage_rendezvous"] = {{"readiness_installations", Installs},
                               {"notifications", Runs},
                               {"completed", !CompletedDuring.empty()},
                               {"completed_during_step", CompletedDuring},
                               {"peer_queries", PeerQueries},
                               {"handle_queries", Queries},
                               {"connected", Connected},
                               {"group_signals", Signals},
                               {"group_events_closed", GroupEventsClosed},
                               {"group_events", GroupEvents},
                               {"group_members", Members}};
}

void StorageReadiness::RenderText(const json &R, std::ostream &Out) {
  if (!R.contains("storage_rendezvous")) return;
  const json &V = R["storage_rendezvous"];
  Out << "\nStorage-controller rendezvous:\n";
  for (const auto &I : V["readiness_installations"]) {
    Out << "  readiness " << (I["reinstalled"].get<bool>() ? "reinstalled" : "installed") << " on "
        << I["target"].get<std::string>() << " (handle " << I["handle"] << ", TPL " << I["tpl"] << ")\n";
  }
  for (const auto &N : V["notifications"]) {
    Out << "  notification during " << N["during_step"].get<std::string>() << ": " << N["handles_taken"]
        << " handle(s) taken\n";
  }
  if (V["completed"].get<bool>()) {
    Out << "  completed (its event closed) during " << V["completed_during_step"].get<std::string>() << "\n";
  } else {
    Out << "  not completed (its event stayed open)\n";
  }
  for (const auto &Q : V["handle_queries"]) {
    Out << "  PlatformHandleQuery(mode " << Q["mode"] << ", type " << Q["type"] << ") -> "
        << Q["status"].get<std::string>() << ", " << Q["detail"].get<std::string>() << "\n";
  }
  if (V["connected"].empty()) Out << "  nothing connected\n";
  for (const auto &C : V["connected"]) {
    Out << "  connected " << C["controller"].get<std::string>() << " (recursive "
        << (C["recursive"].get<bool>() ? "TRUE" : "FALSE") << ") -> " << C["status"].get<std::string>() << "\n";
  }
  Out << "  StorageReadyGroup signalled " << V["group_signals"] << " time(s)";
  for (const auto &M : V["group_members"]) {
    Out << "; member at TPL " << M["tpl"] << " ran " << M["runs"] << " time(s)";
  }
  Out << "\n";
}

}  // namespace sim
