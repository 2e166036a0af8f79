// The readiness provider: at each "controllers-ready" step it installs ControllerReadyProtocolGuid
// on the storage controllers' handles (reinstalls it where it already is), or on a fresh handle
// without PCI I/O, in the board's order; from inside a notification of its own if the board says.
#pragma once

#include "driver/platform/controller_ready_protocol.h"
#include "models/board_env.h"
#include "models/field_table.h"
#include "models/records.h"

namespace models {

constexpr UINTN ReadyTargetCapacity = 16;

struct ReadyTargetPlan {
  bool OnPciFunction;  // false: a fresh handle without PCI I/O
  PciAddress At;
};

// Board-file section "devices.controllers_ready".
struct ControllerReadinessPlan {
  UINTN Count;
  ReadyTargetPlan Targets[ReadyTargetCapacity];
  bool FromNotification;
};

// A target is written as its function's location, or as "no-pci-io".
inline constexpr Field ReadyTargetFields[] = {
    FlagField(nullptr, offsetof(ReadyTargetPlan, OnPciFunction), true, "on a PCI function's handle"),
    {.Key = "target", .Kind = FieldKind::Location, .Offset = offsetof(ReadyTargetPlan, At), .Size = 3, .Min = 0,
     .Max = 0xFFFFFF, .Options = FieldOfBoard, .Description = "a function of the board",
     .PresenceOffset = offsetof(ReadyTargetPlan, OnPciFunction), .NoneName = "no-pci-io"},
};
inline constexpr FieldTable ReadyTargetTable = BareTableOf(
    sizeof(ReadyTargetPlan), ReadyTargetFields, "a function's handle, or \"no-pci-io\": a fresh handle without PCI I/O");

inline constexpr Field ControllerReadinessFields[] = {
    ChoiceField("from", offsetof(ControllerReadinessPlan, FromNotification), InstallerNames, 0,
                "installed by the step itself, or from inside a platform notification"),
    ListField("targets", offsetof(ControllerReadinessPlan, Targets), offsetof(ControllerReadinessPlan, Count),
              ReadyTargetTable, ReadyTargetCapacity, "targets",
              "installed in this order; a target installed already is reinstalled"),
};
inline constexpr FieldTable ControllerReadinessTable = TableOf(
    sizeof(ControllerReadinessPlan), ControllerReadinessFields, "the readiness protocols each controllers-ready step installs");
static_assert(WellFormed(ControllerReadinessTable));

struct ReadyTargetState {
  bool Attempted;
  bool Found;  // a PCI function target whose function the machine has
  bool Installed;
  EFI_HANDLE Handle;
  UINTN Installations;
  EFI_STATUS LastStatus;
};

struct ReadinessInstallation {
  UINTN Target;
  EFI_HANDLE Handle;
  bool Reinstalled;
  EFI_TPL Tpl;  // the TPL the platform held while installing
  UINTN Step;   // which "controllers-ready" step (1-based)
};

class ControllerReadiness {
 public:
  VOID Install(const ControllerReadinessPlan &Plan) { Board = Plan; }
  // The "controllers-ready" step.
  VOID RunStep();
  // Installs (or reinstalls) the board's targets now, in order.
  VOID InstallTargets();

  const ControllerReadinessPlan &Plan() const { return Board; }
  const ReadyTargetState &Target(UINTN I) const { return States[I]; }
  const Records<ReadinessInstallation, 128> &Installations() const { return Log; }

 private:
  ControllerReadinessPlan Board{};
  ReadyTargetState States[ReadyTargetCapacity]{};
  UINT8 ReadyInterface = 0;  // never used by the driver
  UINTN Steps = 0;
  Records<ReadinessInstallation, 128> Log;
};

}  // namespace models
