// A whole boot driven by fuzzed bytes: the script (which steps, how often, at which TPL, where the
// entry point runs), one injected fault, and the Setup bytes the driver reads. Every boot must keep
// the firmware invariants (apart from violations the injected fault itself causes) and write only
// the driver's own variables.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sim/simulator.h"
#include "sim/sweep/fault_sweep.h"

namespace {

const char *const Steps[] = {"pci-enumeration-complete", "controllers-ready", "device-records", "milestone-a",
                             "milestone-b", "milestone-c", "ready-to-boot", "legacy-boot", "run-hooks"};
const char *const Services[] = {"AllocatePages", "SetVariable", "GetVariable", "CreateEvent", "CreateEventEx",
                                "RegisterProtocolNotify", "InstallMultipleProtocolInterfaces", "LocateProtocol",
                                "HandleProtocol", "LocateHandle", "AllocatePool", "InstallConfigurationTable"};
const EFI_STATUS Statuses[] = {EFI_OUT_OF_RESOURCES, EFI_NOT_FOUND, EFI_BUFFER_TOO_SMALL, EFI_UNSUPPORTED,
                               EFI_DEVICE_ERROR, EFI_INVALID_PARAMETER};
const EFI_TPL Tpls[] = {TPL_APPLICATION, TPL_APPLICATION, TPL_CALLBACK, TPL_NOTIFY};

}  // namespace

// Layout: [0] script length (low 4 bits) and entry position; then two bytes per step (step, count
// and TPL); then three bytes of fault (service, call index, status); the rest: Setup's bytes 400-599.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  size_t At = 0;
  auto Next = [&]() -> uint8_t { return At < Size ? Data[At++] : 0; };
  sim::BoardDescription Board = sim::ReferenceBoard();
  Board.Script.clear();
  uint8_t Head = Next();
  unsigned Length = Head & 15, EntryAt = (Head >> 4) % (Length + 1);
  for (unsigned I = 0; I <= Length; ++I) {
    if (I == EntryAt) {
      Board.Script.push_back({"entry"});
      if (I == Length) break;
    }
    uint8_t A = Next(), B = Next();
    sim::ScriptStep Step;
    Step.Step = Steps[A % (sizeof Steps / sizeof Steps[0])];
    Step.Count = 1 + (B & 3);
    Step.Tpl = Tpls[(B >> 2) & 3];
    Step.Argument = B;
    Board.Script.push_back(Step);
  }
  uint8_t Service = Next(), Call = Next(), Status = Next();
  if (Service & 0x80) {
    Board.Faults.push_back({Services[Service % (sizeof Services / sizeof Services[0])], 1u + Call % 8u,
                            Statuses[Status % (sizeof Statuses / sizeof Statuses[0])]});
  }
  for (size_t I = 400; I < 600 && At < Size; ++I) {
    (*Board.Setup)[I] = Next();
  }
  sim::Simulator S(Board);
  S.Boot();
  if (!sim::CheckSweepBoot(S, Board, nullptr).empty()) {
    std::abort();
  }
  return 0;
}
