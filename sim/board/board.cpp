/*
 * Supplies the simulator's default inputs: the order of boot steps, the list of step names and a
 * reference machine with its Setup bytes and PCI functions.
 */
#include "sim/board/board.h"

namespace sim {

std::vector<ScriptStep> StandardBootScript() {
  std::vector<ScriptStep> S;
  for (const char *Name : {"entry", "pci-enumeration-complete", "controllers-ready", "device-records", "milestone-a",
                           "milestone-b", "milestone-c", "ready-to-boot", "legacy-boot"}) {
    S.push_back({Name});
  }
  return S;
}

// Has the nine standard steps plus run-hooks, which the standard script does not run. The list is
// built on the first call, and the returned reference stays valid afterwards.
const std::vector<std::string> &ScriptStepNames() {
  static const std::vector<std::string> Names = {"entry",        "pci-enumeration-complete", "controllers-ready",
                                                 "device-records", "milestone-a",            "milestone-b",
                                                 "milestone-c",  "ready-to-boot",            "legacy-boot",
                                                 "run-hooks"};
  return Names;
}

BoardDescription ReferenceBoard() {
  BoardDescription B;
  std::vector<uint8_t> Setup(1009, 0);
  Setup[500] = 0x01;  // SsdState
  Setup[509] = 0x01;  // ready-to-boot option
  Setup[566] = 0x01;  // onboard LAN mode
  Setup[567] = 0x01;  // second LAN mode
  B.Setup = Setup;
  // The CD-ROM's IDE controller: compatibility-mode I/O BARs 0x1F0, 0x3F4, 0x170, 0x374.
  B.Pci.push_back({.Location = {0, 0x1F, 1}, .ClassCode = 0x01018A, .Bars = {0x1F1, 0x3F5, 0x171, 0x375}, .Bytes = {}});
  AddReferenceDevicePci(B.Pci);
  return B;
}

}  // namespace sim
