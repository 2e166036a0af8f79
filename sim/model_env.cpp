// The board models' environment in the simulator: a member call is a trace record and a fault of
// the fault plan by member name, and runs as firmware code; interfaces go into the protocol
// database; a member that is never called is an invariant violation.
#include "models/board_env.h"
#include "models/boot_script.h"

#include <string>
#include <vector>

#include "models/board_models.h"
#include "sim/components/pci_io_provider.h"
#include "sim/components/platform_notification.h"
#include "sim/efi_names.h"
#include "sim/simulator.h"

namespace models::env {

namespace {

// The image whose code was running when each open member call began (calls nest).
std::vector<sim::ImageOwner> Callers;

size_t IndexOf(VOID *Record) { return reinterpret_cast<size_t>(Record) - 1; }

// An argument as the trace's readable text shows it: in hex, but host addresses (above 4 GiB: the
// process's heap, stack and mappings, which differ from run to run) as "ptr". The simulated
// machine's own addresses lie below 4 GiB and stay as they are.
std::string Shown(UINT64 Value) { return Value >= (1ull << 32) ? "ptr" : sim::HexValue(Value); }

}  // namespace

BoardModels &Models() { return sim::Simulator::Active().Models(); }

VOID *BeginCall(const MemberCallFacts &Facts) {
  sim::Simulator &S = sim::Simulator::Active();
  sim::TraceRecord R;
  R.Name = report::MemberName(Facts.Member);
  R.Context = S.Fw().CodeContext;
  R.Args.assign(Facts.Args, Facts.Args + Facts.ArgCount);
  for (UINTN I = 0; I < Facts.ArgCount; ++I) {
    R.Detail += (I == 0 ? "" : ", ") + Shown(Facts.Args[I]);
  }
  if (Facts.HasIn) R.Detail += ", in=" + Shown(Facts.In);
  if (Facts.Guid != nullptr) R.Guid = *Facts.Guid;
  if (Facts.Data != nullptr) {
    const auto *P = static_cast<const uint8_t *>(Facts.Data);
    R.Data.assign(P, P + Facts.DataLength);
  }
  size_t Index = S.Log().Add(std::move(R));
  Callers.push_back(S.Fw().SwitchImage(sim::ImageOwner::Firmware));
  return reinterpret_cast<VOID *>(Index + 1);
}

bool InjectedFault(VOID *Record, report::MemberId Member, EFI_STATUS *Status) {
  auto Fault = sim::Simulator::Active().Fw().Faults.Next(report::MemberName(Member));
  if (Fault) *Status = *Fault;
  return Fault.has_value();
}

VOID RecordOutput(VOID *Record, UINT64 Value) {
  sim::TraceRecord &R = sim::Simulator::Active().Log().At(IndexOf(Record));
  R.Value = Value;
  R.Detail += " -> " + Shown(Value);
}

VOID FinishCall(VOID *Record, EFI_STATUS Status, bool Injected) {
  sim::Simulator &S = sim::Simulator::Active();
  S.Log().At(IndexOf(Record)).Status = Status;
  S.Log().At(IndexOf(Record)).Injected = Injected;
  S.Fw().SwitchImage(Callers.back());
  Callers.pop_back();
}

VOID *AllocateFirmwarePages(EFI_MEMORY_TYPE Type, UINTN Bytes, UINT64 MaxAddress) {
  EFI_PHYSICAL_ADDRESS Address = MaxAddress;
  UINTN Pages = (Bytes + EFI_PAGE_SIZE - 1) / EFI_PAGE_SIZE;
  if (sim::Simulator::Active().Fw().AllocatePages(AllocateMaxAddress, Type, Pages, &Address) != EFI_SUCCESS) {
    return nullptr;
  }
  return reinterpret_cast<VOID *>(Address);
}

VOID *AllocateBoardMemory(UINTN Bytes) {
  auto &Memory = sim::Simulator::Active().BoardMemory;
  Memory.emplace_back(std::vector<uint8_t>(Bytes, 0));
  return Memory.back().Data();
}

VOID SetFSegmentWritable(bool Writable) {
  sim::Simulator::Active().Memory().SetWriteProtect(sim::FSegmentBase, sim::FSegmentSize, !Writable);
}

EFI_STATUS InstallInterface(EFI_HANDLE *Handle, const EFI_GUID &Protocol, VOID *Interface) {
  sim::Firmware &F = sim::Simulator::Active().Fw();
  return F.RunAs(sim::ImageOwner::Firmware, [&] { return F.InstallProtocolInterface(Handle, Protocol, Interface); });
}

EFI_STATUS ReinstallInterface(EFI_HANDLE Handle, const EFI_GUID &Protocol, VOID *Interface) {
  sim::Firmware &F = sim::Simulator::Active().Fw();
  return F.RunAs(sim::ImageOwner::Firmware,
                 [&] { return F.ReinstallProtocolInterface(Handle, Protocol, Interface, Interface); });
}

EFI_STATUS CreateGroupEvent(EFI_TPL Tpl, EFI_EVENT_NOTIFY Notify, VOID *Context, const EFI_GUID &Group,
                            EFI_EVENT *Event) {
  sim::Firmware &F = sim::Simulator::Active().Fw();
  return F.RunAs(sim::ImageOwner::Firmware,
                 [&] { return F.CreateEvent(EVT_NOTIFY_SIGNAL, Tpl, Notify, Context, &Group, Event); });
}

VOID RunFromCallbackNotification(VOID (*Work)()) {
  sim::RunFromCallbackNotification(sim::Simulator::Active(), [Work] { Work(); });
}

EFI_TPL CurrentTpl() { return sim::Simulator::Active().Fw().CurrentTpl(); }

const char *CurrentStep() {
  const auto &Run = sim::Simulator::Active().StepsRun;
  for (const std::string &Name : sim::ScriptStepNames()) {
    if (!Run.empty() && Run.back() == Name) return Name.c_str();
  }
  return "";
}

EFI_HANDLE PciFunctionHandle(const PciAddress &At) {
  auto *P = sim::Simulator::Active().Component<sim::PciIoProvider>();
  return P == nullptr ? nullptr : P->HandleOf({At.Bus, At.Device, At.Function});
}

EFI_PCI_IO_PROTOCOL *PciIoOf(const PciAddress &At) {
  auto *P = sim::Simulator::Active().Component<sim::PciIoProvider>();
  return P == nullptr ? nullptr : P->PciIoOf({At.Bus, At.Device, At.Function});
}

VOID UncalledMember(const char *Kind, const char *Interface, UINTN Which, const VOID *Caller) {
  sim::Simulator::Active().Fw().AddViolation(
      Kind, "member " + std::to_string(Which) + " of " + Interface + " was called");
}

}  // namespace models::env

// The boot script's steps (models/boot_script.h).
namespace models::env {

VOID BeginStep(const ScriptStepPlan &Step) { sim::Simulator::Active().NoteStep(Step.Name, Step.Count, Step.Tpl); }
VOID StartDriver() { sim::Simulator::Active().StartDriver(); }
EFI_TPL RaiseTpl(EFI_TPL Tpl) { return sim::Simulator::Active().Fw().RaiseTpl(Tpl); }
VOID RestoreTpl(EFI_TPL Old) { sim::Simulator::Active().Fw().RestoreTpl(Old); }
VOID SignalBootGroup(const EFI_GUID &Group) { sim::Simulator::Active().Fw().SignalEventGroup(Group); }
VOID RunHooks(UINT64 Argument) { sim::Simulator::Active().RunHooks(Argument); }
VOID EndStep() {}

}  // namespace models::env
