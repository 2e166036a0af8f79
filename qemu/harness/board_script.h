// The board description as the runner hands it to the harness: a small line-oriented text file
// ("board.txt" on the boot volume) that carries the Setup record, the injected faults and the
// boot script. The parser is bounded and refuses anything it does not know.
//
//   setup <size> <hex bytes>            or   setup none
//   fault <service> <call> <status>     status in hex, e.g. 0x8000000000000009
//   step <name> <count> <tpl> <argument>
//   legacy <services 0|1> <bios 0|1> <mark|compact>   the legacy side (the F-segment image is fseg.bin)
//   devpath <name> <hex bytes>          a device path, installed on a handle of its own
//   bbs <69 hex bytes> <devpath name|->  a BBS entry; with a name, IBV1/IBV2 get that path's handle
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

constexpr UINTN DevicePathCapacity = 8;
constexpr UINTN DevicePathBytesCapacity = 256;
constexpr UINTN DevicePathNameCapacity = 24;
constexpr UINTN BbsCapacity = 64;
constexpr UINTN BbsEntrySize = 69;

struct DevicePathSpec {
  char Name[DevicePathNameCapacity];
  UINTN Size;
  UINT8 Bytes[DevicePathBytesCapacity];
};

struct BbsSpec {
  UINT8 Entry[BbsEntrySize];
  INTN Path;  // index into LegacySpec::Paths, or -1
};

struct LegacySpec {
  bool Present;
  bool Services;
  bool Bios;
  bool Compact;  // RemoveBbsEntry compacts the table; otherwise it marks the entry
  DevicePathSpec Paths[DevicePathCapacity];
  UINTN PathCount;
  BbsSpec Bbs[BbsCapacity];
  UINTN BbsCount;
};

struct BoardScript {
  bool HasSetup;
  UINTN SetupSize;
  UINT8 Setup[SetupCapacity];
  ScriptStep Steps[StepCapacity];
  UINTN StepCount;
  LegacySpec Legacy;
};

// Parses Text; on failure returns false and points *Error at a short reason and *Line at its line.
bool ParseBoardScript(const char *Text, UINTN Length, BoardScript *Script, const char **Error, UINTN *Line);

}  // namespace harness
