// The board description as the runner hands it to the harness: a small line-oriented text file
// ("board.txt" on the boot volume) that carries the Setup record, the injected faults and the
// boot script. The parser is bounded and refuses anything it does not know.
//
//   setup <size> <hex bytes>            or   setup none
//   fault <service> <call> <status>     status in hex, e.g. 0x8000000000000009
//   step <name> <count> <tpl> <argument>
#pragma once

#include "driver/platform/uefi_base.h"

namespace harness {

constexpr UINTN SetupCapacity = 2048;
constexpr UINTN StepCapacity = 64;

struct ScriptStep {
  const char *Name;  // one of the names in StepNames
  UINTN Count;
  UINTN Tpl;
  UINT64 Argument;
};

struct BoardScript {
  bool HasSetup;
  UINTN SetupSize;
  UINT8 Setup[SetupCapacity];
  ScriptStep Steps[StepCapacity];
  UINTN StepCount;
};

// Parses Text; on failure returns false and points *Error at a short reason and *Line at its line.
bool ParseBoardScript(const char *Text, UINTN Length, BoardScript *Script, const char **Error, UINTN *Line);

}  // namespace harness
