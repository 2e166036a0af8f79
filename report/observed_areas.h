// What the driver observably did to the board's own parts, as plain records each side fills from
// its board models: the F segment and the BBS table behind the legacy services, the DSDT behind
// the ACPI support protocol. Pointers point into the side's own storage.
#pragma once

#include "driver/platform/uefi_base.h"

namespace report {

constexpr UINTN BbsEntryBytes = 69;  // one packed BBS_TABLE entry

struct ObservedRemoval {
  UINT64 Index;  // as the member received it
  EFI_STATUS Status;
  bool Injected;
  const UINT8 *Entry;  // the entry the index named when the call came, or null
};

struct ObservedBbsEntry {
  const UINT8 *Entry;    // BbsEntryBytes bytes
  const char *PathName;  // the board's device path its handle carries, or null
};

struct ObservedLegacy {
  bool Present;
  bool WindowOpenAtEnd;
  UINT64 FSegmentBase;
  UINTN FSegmentSize;
  const UINT8 *FSegmentBefore;  // the image placed before the boot, or null
  const UINT8 *FSegmentAfter;   // the segment at the end
  const ObservedRemoval *Removals;
  UINTN RemovalCount;
  const ObservedBbsEntry *Bbs;  // the table at the end
  UINTN BbsCount;
  bool Pam0Seen;  // whether the side sees the legacy-region register's writes
  const UINT8 *Pam0Writes;  // the values that took effect
  UINTN Pam0WriteCount;
};

struct ObservedAcpi {
  bool Present;
  const char *Signatures;  // four characters for each table the support protocol serves
  UINTN TableCount;
  const UINT8 *DsdtBefore;  // null when the board has none
  const UINT8 *DsdtAfter;
  UINTN DsdtLength;
};

struct ObservedAreas {
  ObservedLegacy Legacy;
  ObservedAcpi Acpi;
};

}  // namespace report
