/*
 * Runs one step of the boot script by comparing its name with the known ones and passing the work
 * to the environment or to a board model. The name is compared again on each repetition, and a
 * name that matches nothing does nothing but raise and restore the TPL.
 */
#include "models/boot_script.h"

#include "driver/platform/boot_event_groups.h"
#include "driver/platform/milestone_protocols.h"
#include "driver/platform/pci_enumeration_complete_protocol.h"
#include "models/board_models.h"

namespace models {

namespace {

// The milestone interfaces are never used, only their installation.
UINT8 MilestoneInterface;

// Equal only if both strings end together: "entry" against "entry2" stops at the terminator of A
// and compares it with '2'.
bool Is(const char *A, const char *B) {
  while (*A != '\0' && *A == *B) {
    ++A;
    ++B;
  }
  return *A == *B;
}

// Handle starts null on each call, so a step with Count 3 asks for three separate handles.
VOID InstallMilestone(const EFI_GUID &Protocol) {
  EFI_HANDLE Handle = nullptr;
  (void)env::InstallOnNewHandle(Protocol, &MilestoneInterface, &Handle);
}

}  // namespace

VOID RunScriptStep(const ScriptStepPlan &Step) {
  env::BeginStep(Step);
  if (Is(Step.Name, "entry")) {
    env::StartDriver();
    return;
  }
  // A step with TPL 0 runs at TPL_APPLICATION (4).
  EFI_TPL Old = env::RaiseTpl(Step.Tpl < TPL_APPLICATION ? TPL_APPLICATION : Step.Tpl);
  for (UINT64 I = 0; I < Step.Count; ++I) {
    if (Is(Step.Name, "milestone-a")) {
      InstallMilestone(MilestoneAProtocolGuid);
    } else if (Is(Step.Name, "milestone-b")) {
      InstallMilestone(MilestoneBProtocolGuid);
    } else if (Is(Step.Name, "milestone-c")) {
      InstallMilestone(MilestoneCProtocolGuid);
    } else if (Is(Step.Name, "pci-enumeration-complete")) {
      InstallMilestone(EfiPciEnumerationCompleteGuid);
    } else if (Is(Step.Name, "ready-to-boot")) {
      env::SignalBootGroup(EfiEventGroupReadyToBootGuid);
    } else if (Is(Step.Name, "legacy-boot")) {
      env::SignalBootGroup(EfiEventLegacyBootGuid);
    } else if (Is(Step.Name, "run-hooks")) {
      env::RunHooks(Step.Argument);
    } else if (Is(Step.Name, "controllers-ready")) {
      env::Models().Readiness.RunStep();
    } else if (Is(Step.Name, "device-records")) {
      env::Models().Records.RunStep();
    }
  }
  env::RestoreTpl(Old);
  env::EndStep();
}

}  // namespace models
