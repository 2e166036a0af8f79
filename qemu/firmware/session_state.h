// The session's own state (session.cpp), which the report's read-back (observers.cpp) reads too.
#pragma once

#include "models/board_plan.h"
#include "qemu/firmware/uefi_files.h"

namespace fwside {

constexpr UINTN StepCapacity = 64;

struct SessionState {
  EFI_HANDLE Self;
  EFI_SYSTEM_TABLE *System;
  EFI_BOOT_SERVICES *Boot;
  FileProtocol *Root;
  models::BoardPlan Plan;
  const char *BoardError;
  UINTN BoardErrorLine;
  EFI_STATUS SetupStoreStatus;
  EFI_STATUS PcdStatus;
  EFI_STATUS VolumeStatus;
  bool EntryRan;
  EFI_STATUS LoadStatus;
  EFI_STATUS EntryStatus;
  EFI_HANDLE Driver;
  bool Unloaded;
  const char *StepsRun[StepCapacity];
  UINTN StepsRunCount;
  UINT64 PreferredImageBase;  // from the image's PE header
  UINT32 RelocationsSize;     // its base-relocation directory
};

extern SessionState Session;

// Reads back every observable and prints the report (observers.cpp).
VOID WriteSessionReport();

}  // namespace fwside
