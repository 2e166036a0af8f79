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

// The most steps and faults a plan holds.
constexpr UINTN ScriptStepCapacity = 0xFFFF;
constexpr UINTN FaultRuleCapacity = 0xFFFF;

inline constexpr Field ScriptStepFields[] = {
    TextField("step", offsetof(ScriptStepPlan, Name), StepNameCapacity, FieldRequired, "the step's name"),
    UnsignedField("count", offsetof(ScriptStepPlan, Count), 8, 0, ~UINT64{0}, 1, "how many times the step runs"),
    TplField("tpl", offsetof(ScriptStepPlan, Tpl), TPL_APPLICATION, TPL_APPLICATION,
             "the level the platform holds while the step runs"),
    UnsignedField("argument", offsetof(ScriptStepPlan, Argument), 8, 0, ~UINT64{0}, 0, "for run-hooks"),
};
inline constexpr FieldTable ScriptStepTable = TableOf(sizeof(ScriptStepPlan), ScriptStepFields);

inline constexpr Field FaultRuleFields[] = {
    TextField("service", offsetof(FaultRulePlan, Member), MemberNameCapacity, FieldRequired,
              "a service or component member that consults the fault plan"),
    UnsignedField("call", offsetof(FaultRulePlan, Call), 8, 0, ~UINT64{0}, 0,
                  "the 1-based call to fail; 0 or absent: every call"),
    StatusField("status", offsetof(FaultRulePlan, Status), 0, "the error status the call returns",
                FieldErrorOnly | FieldRequired),
};
inline constexpr FieldTable FaultRuleTable = TableOf(sizeof(FaultRulePlan), FaultRuleFields);

inline constexpr Field OnboardLanPlanFields[] = {
    FlagField(nullptr, offsetof(OnboardLanPlan, HasCommand), false, "the command register is set"),
    UnsignedField(nullptr, offsetof(OnboardLanPlan, Command), 1, 0, 0xFF, 0, "the command register's low byte"),
};
inline constexpr FieldTable OnboardLanPlanTable = TableOf(sizeof(OnboardLanPlan), OnboardLanPlanFields);

// The whole plan, in the order the plan file lays out its bytes.
inline constexpr Field BoardPlanFields[] = {
    FlagField(nullptr, offsetof(BoardPlan, HasSetup), true, "the \"Setup\" variable is stored before the boot"),
    BytesField(offsetof(BoardPlan, Setup), offsetof(BoardPlan, SetupSize), 0, 0, offsetof(BoardPlan, HasSetup),
               "the \"Setup\" record's bytes"),
    RecordsField(offsetof(BoardPlan, Steps), offsetof(BoardPlan, StepCount), ScriptStepTable, ScriptStepCapacity,
                 "the boot, step by step"),
    RecordsField(offsetof(BoardPlan, Faults), offsetof(BoardPlan, FaultCount), FaultRuleTable, FaultRuleCapacity,
                 "injected faults"),
    RecordField(nullptr, offsetof(BoardPlan, Lan), OnboardLanPlanTable, "the machine's own LAN controller"),
    RecordField(nullptr, offsetof(BoardPlan, Bios), LegacyBiosTable, "the legacy BIOS"),
    RecordField(nullptr, offsetof(BoardPlan, Legacy), LegacyServicesTable, "the legacy services"),
    RecordField("acpi", offsetof(BoardPlan, Acpi), AcpiTable, "the ACPI support interface and its tables"),
    RecordField("tokens", offsetof(BoardPlan, Tokens), TokenStoreTable, "the configuration database's tokens"),
    RecordField("platform_services", offsetof(BoardPlan, Services), PlatformServicesTable,
                "the platform services interface"),
    RecordField("slot_table", offsetof(BoardPlan, Slots), SlotTableTable, "the slot table"),
    RecordField("controllers_ready", offsetof(BoardPlan, Readiness), ControllerReadinessTable,
                "the readiness protocols each controllers-ready step installs"),
    RecordField("rendezvous_peer", offsetof(BoardPlan, Peer), RendezvousPeerTable, "the rendezvous peer"),
    RecordField("legacy_platform_link", offsetof(BoardPlan, Link), LegacyPlatformLinkTable,
                "the legacy platform link"),
    RecordField(nullptr, offsetof(BoardPlan, Group), StorageReadyGroupTable, "the storage-ready group's members"),
    RecordField("device_records", offsetof(BoardPlan, Records), DeviceRecordsTable,
                "the records each device-records step installs"),
};
inline constexpr FieldTable BoardPlanTable = TableOf(sizeof(BoardPlan), BoardPlanFields);
static_assert(WellFormed(BoardPlanTable));

}  // namespace models
