// The readiness provider, the rendezvous peer and the storage-ready group's members, and the
// rendezvous's part of the report, read from the trace and the firmware's event records.
#include "sim/components/storage_readiness.h"

#include "sim/components/pci_io_provider.h"
#include "sim/components/platform_notification.h"
#include "sim/efi_names.h"
#include "sim/report.h"
#include "sim/simulator.h"

namespace sim {

using nlohmann::json;

namespace {

uint64_t Raw(const void *P) { return reinterpret_cast<uint64_t>(P); }

// The value PeerQuery leaves in its output; the driver does not look at it.
constexpr UINT64 PeerQueryOutput = 0x5EE5;

EFI_STATUS EFIAPI PeerQuery(RENDEZVOUS_PEER_PROTOCOL *This, UINT64 *Output) {
  Simulator &S = Simulator::Active();
  TraceRecord R;
  R.Name = "PeerQuery";
  R.Args = {Raw(This), Raw(Output)};
  R.Context = S.Fw().CodeContext;
  size_t Index = S.Log().Add(std::move(R));
  EFI_STATUS Status = S.Board().Devices.Peer.Status;
  if (auto Fault = S.Fw().Faults.Next("PeerQuery")) {
    Status = *Fault;
    S.Log().At(Index).Injected = true;
  } else if (Output != nullptr) {
    *Output = PeerQueryOutput;
  }
  S.Log().At(Index).Status = Status;
  return Status;
}

VOID EFIAPI MemberRan(EFI_EVENT, VOID *Context) {
  auto *M = static_cast<StorageReadiness::GroupMember *>(Context);
  M->RanDuring.push_back(M->Sim->StepsRun.empty() ? "" : M->Sim->StepsRun.back());
}

std::string TargetName(const ReadinessTarget &T) { return T.OnPciFunction ? FormatLocation(T.Location) : "no-pci-io"; }

std::string HandleName(Simulator &S, EFI_HANDLE H) {
  auto *P = S.Component<PciIoProvider>();
  auto L = P == nullptr ? std::nullopt : P->LocationOf(H);
  return L ? FormatLocation(*L) : "handle " + std::to_string(S.Fw().HandleId(H));
}

}  // namespace

void StorageReadiness::Attach(Simulator &S) {
  const DevicesBoard &D = S.Board().Devices;
  TargetHandles.assign(D.ControllersReady.Targets.size(), nullptr);
  TargetInstalled.assign(D.ControllersReady.Targets.size(), false);
  S.Fw().RunAs(ImageOwner::Firmware, [&] {
    if (D.Peer.Present) {
      Peer.PeerQuery = PeerQuery;
      EFI_HANDLE H = nullptr;
      (void)S.Fw().InstallProtocolInterface(&H, RendezvousPeerProtocolGuid, &Peer);
    }
    for (const auto &M : D.StorageGroupMembers) {
      auto Member = std::make_unique<GroupMember>();
      Member->Tpl = M.Tpl;
      Member->Sim = &S;
      (void)S.Fw().CreateEvent(EVT_NOTIFY_SIGNAL, M.Tpl, MemberRan, Member.get(), &StorageReadyGroupGuid,
                               &Member->Event);
      GroupMembers.push_back(std::move(Member));
    }
    return 0;
  });
}

void StorageReadiness::InstallReadiness(Simulator &S) {
  const auto &Targets = S.Board().Devices.ControllersReady.Targets;
  auto *Functions = S.Component<PciIoProvider>();
  for (size_t I = 0; I < Targets.size(); ++I) {
    EFI_HANDLE &H = TargetHandles[I];
    if (Targets[I].OnPciFunction && H == nullptr) {
      H = Functions == nullptr ? nullptr : Functions->HandleOf(Targets[I].Location);
      if (H == nullptr) {
        continue;  // the board has no such function: nothing to announce
      }
    }
    bool Again = TargetInstalled[I];
    EFI_STATUS Status = Again ? S.Fw().ReinstallProtocolInterface(H, ControllerReadyProtocolGuid, &ReadyInterface,
                                                                  &ReadyInterface)
                              : S.Fw().InstallProtocolInterface(&H, ControllerReadyProtocolGuid, &ReadyInterface);
    if (Status == EFI_SUCCESS) {
      TargetInstalled[I] = true;
      Installed.push_back({TargetName(Targets[I]), S.Fw().HandleId(H), Again, S.Fw().CurrentTpl(), Steps});
    }
  }
}

bool StorageReadiness::RunStep(Simulator &S, const ScriptStep &Step) {
  if (Step.Step != "controllers-ready") {
    return false;
  }
  ++Steps;
  S.Fw().RunAs(ImageOwner::Firmware, [&] {
    if (S.Board().Devices.ControllersReady.FromNotification) {
      RunFromCallbackNotification(S, [&] { InstallReadiness(S); });
    } else {
      InstallReadiness(S);
    }
    return 0;
  });
  return true;
}

// The rendezvous completes by closing its own event: the one whose notification it is running.
static bool ClosesRendezvous(Simulator &S, uint64_t Event) {
  const EventRecord *E = S.Fw().FindEvent(reinterpret_cast<EFI_EVENT>(Event));
  return E != nullptr && E->Notify == OnStorageControllerReady;
}

void StorageReadiness::Report(Simulator &S, json &Out) {
  json Installs = json::array();
  for (const auto &I : Installed) {
    Installs.push_back({{"target", I.Target}, {"handle", I.Handle}, {"reinstalled", I.Reinstalled},
                        {"tpl", I.Tpl}, {"step", I.Step}});
  }
  // Walk the trace: the rendezvous's notifications, its completion, the connect and the signal.
  json Runs = json::array();
  json Connected = json::array();
  json Queries = json::array();
  std::string Step, CompletedDuring;
  unsigned PeerQueries = 0, Signals = 0, GroupEventsClosed = 0;
  bool InRendezvous = false;
  for (const auto &R : S.Log().All()) {
    if (R.What == TraceRecord::Kind::Step) {
      Step = R.Name;
      InRendezvous = false;
      continue;
    }
    if (R.What == TraceRecord::Kind::Notify) {
      // The group-signal event's empty notification runs nested inside the rendezvous's own.
      if (R.Args[2] == Raw(reinterpret_cast<const void *>(EmptyNotify))) {
        continue;
      }
      InRendezvous = R.Args[2] == Raw(reinterpret_cast<const void *>(OnStorageControllerReady));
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
    } else if (R.Name == "CloseEvent" && R.Status == EFI_SUCCESS && ClosesRendezvous(S, R.Args[0])) {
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
      if (E != nullptr && E->Group && GuidEquals(*E->Group, StorageReadyGroupGuid) && E->Owner == ImageOwner::Driver) {
        (R.Name == "SignalEvent" ? Signals : GroupEventsClosed) += R.Status == EFI_SUCCESS ? 1 : 0;
      }
    }
  }
  json GroupEvents = json::array();
  for (const auto &E : S.Fw().Events()) {
    if (E->Owner == ImageOwner::Driver && E->Group && GuidEquals(*E->Group, StorageReadyGroupGuid)) {
      GroupEvents.push_back({{"type", HexValue(E->Type)}, {"tpl", E->Tpl},
                             {"notify", FunctionName(reinterpret_cast<const void *>(E->Notify))},
                             {"closed", E->Closed}, {"runs", E->Runs}});
    }
  }
  json Members = json::array();
  for (const auto &M : GroupMembers) {
    Members.push_back({{"tpl", M->Tpl}, {"runs", M->RanDuring.size()}, {"ran_during", M->RanDuring}});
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
