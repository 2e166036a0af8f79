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
//   acpi <support 0|1> <fadt-dsdt hex|->  the ACPI support protocol (the DSDT is dsdt.aml); the
//                                         FADT's Dsdt field is the DSDT's address unless given
//   acpitable <signature>               the tables GetAcpiTable serves, in index order
//   tokens <present 0|1>                the token store, then its tokens:
//   token <number> <hex value> <readable 0|1>
//   services <present 0|1> <status>     the platform services and InvokeService's status
//   lan <command>                       the low byte the board's LAN command register holds at entry
//   slots <present> <null-interface> <null-table> <terminated>   PlatformSlotProtocol, then its records:
//   slot <entry tag> <bus> <device> <function> <slot number>
//   ready <bus> <device> <function> | ready none   a "controllers-ready" target (none: no PCI I/O)
//   readyfrom <step|notification>       where the readiness installations are made
//   peer <present 0|1> <status>         RendezvousPeerProtocol and PeerQuery's status
//   link <set 0|1> <names|none|fails|replaces> <bus> <device> <function> <fail status>
//   member <tpl>                        a member of the storage-ready group
//   record <bus> <device> <function> <flag> <pci-io 0|1> <null 0|1>   a "device-records" record
//   recordfrom <step|notification>
#pragma once

#include "driver/platform/uefi_base.h"
#include "models/board_plan.h"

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

struct DevicePathPlan {
  char Name[DevicePathNameCapacity];
  UINTN Size;
  UINT8 Bytes[DevicePathBytesCapacity];
};

struct BbsPlan {
  UINT8 Entry[BbsEntrySize];
  INTN Path;  // index into LegacyPlan::Paths, or -1
};

struct LegacyPlan {
  bool Present;
  bool Services;
  bool Bios;
  bool Compact;  // RemoveBbsEntry compacts the table; otherwise it marks the entry
  DevicePathPlan Paths[DevicePathCapacity];
  UINTN PathCount;
  BbsPlan Bbs[BbsCapacity];
  UINTN BbsCount;
};

struct AcpiPlan {
  bool Present;          // the board gives the ACPI side (its DSDT is dsdt.aml)
  models::AcpiPlan Board;
};

struct SetupSidePlan {
  bool TokensGiven;
  models::TokenStorePlan Tokens;
  bool LanCommandGiven;
  UINT8 LanCommand;
  bool ServicesGiven;
  models::PlatformServicesPlan Services;
};

constexpr UINTN SlotCapacity = 16;
constexpr UINTN ReadyCapacity = 8;
constexpr UINTN MemberCapacity = 4;
constexpr UINTN RecordCapacity = 8;

struct Location {
  UINT8 Bus, Device, Function;
};

struct SlotPlan {
  UINT64 EntryTag;
  UINT8 Bus, Device, Function, SlotNumber;
};

struct ReadyPlan {
  bool OnPci;
  Location At;
};

struct RecordPlan {
  Location At;
  UINT8 Flag;
  bool PciIo;
  bool NullInterface;
};

enum class QueryMode : UINT8 { Names, None, Fails, ReplacesPointer };

struct DevicesPlan {
  bool SlotsGiven;
  bool SlotsPresent, NullInterface, NullTable, Terminated;
  SlotPlan Slots[SlotCapacity];
  UINTN SlotCount;
  ReadyPlan Ready[ReadyCapacity];
  UINTN ReadyCount;
  bool ReadyFromNotification;
  bool PeerGiven, PeerPresent;
  EFI_STATUS PeerStatus;
  bool LinkGiven, LinkSet;
  QueryMode Query;
  Location QueryHandle;
  EFI_STATUS QueryFailStatus;
  EFI_TPL Members[MemberCapacity];
  UINTN MemberCount;
  RecordPlan Records[RecordCapacity];
  UINTN RecordCount;
  bool RecordsFromNotification;
};

struct BoardScript {
  bool HasSetup;
  UINTN SetupSize;
  UINT8 Setup[SetupCapacity];
  ScriptStep Steps[StepCapacity];
  UINTN StepCount;
  LegacyPlan Legacy;
  AcpiPlan Acpi;
  SetupSidePlan SetupSide;
  DevicesPlan Devices;
};

// Parses Text; on failure returns false and points *Error at a short reason and *Line at its line.
bool ParseBoardScript(const char *Text, UINTN Length, BoardScript *Script, const char **Error, UINTN *Line);

}  // namespace harness
