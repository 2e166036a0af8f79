// The board plan: what the board holds, as plain records the models take; variable-length parts
// (images, paths, tables) are pointers into bytes the plan's holder keeps. The simulator makes it
// from the board file (sim/board/board_plan.cpp); each record is declared next to its model.
#pragma once

#include "models/acpi_support.h"
#include "models/controller_readiness.h"
#include "models/device_records.h"
#include "models/legacy_bios.h"
#include "models/legacy_platform_link.h"
#include "models/legacy_services.h"
#include "models/platform_services.h"
#include "models/rendezvous_peer.h"
#include "models/slot_table.h"
#include "models/storage_ready_group.h"
#include "models/token_store.h"

namespace models {

constexpr UINTN StepNameCapacity = 32;
constexpr UINTN MemberNameCapacity = 40;

// One step of the boot script; Count repeats it, Tpl is the level the platform holds while doing so.
struct ScriptStepPlan {
  char Name[StepNameCapacity];  // NUL-terminated
  UINT64 Count;
  EFI_TPL Tpl;
  UINT64 Argument;  // for "run-hooks"
};

// Makes the Call-th call (1-based; 0: every call) of a service or member fail with Status.
struct FaultRulePlan {
  char Member[MemberNameCapacity];  // NUL-terminated
  UINT64 Call;
  EFI_STATUS Status;
};

// What the real-firmware run sets on the machine's own LAN controller before the driver runs.
struct OnboardLanPlan {
  bool HasCommand;
  UINT8 Command;  // the command register's low byte
};

struct BoardPlan {
  bool HasSetup;  // the "Setup" variable is stored before the boot
  UINTN SetupSize;
  const UINT8 *Setup;
  UINTN StepCount;
  const ScriptStepPlan *Steps;
  UINTN FaultCount;
  const FaultRulePlan *Faults;
  OnboardLanPlan Lan;

  LegacyBiosPlan Bios;
  LegacyServicesPlan Legacy;
  AcpiPlan Acpi;
  TokenStorePlan Tokens;
  PlatformServicesPlan Services;
  SlotTablePlan Slots;
  ControllerReadinessPlan Readiness;
  RendezvousPeerPlan Peer;
  LegacyPlatformLinkPlan Link;
  StorageReadyGroupPlan Group;
  DeviceRecordsPlan Records;
};

}  // namespace models
