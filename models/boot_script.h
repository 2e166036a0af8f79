// The boot script, interpreted once for both sides: "entry" starts the driver; every other step is
// repeated Count times while the platform holds the step's TPL, so that installations made while
// it is raised are delivered together once it drops. Milestones and PCI enumeration complete are
// installed on new handles, the boot groups are signalled as the boot manager does, "run-hooks"
// calls the driver's hook interface, and the device steps go to their models.
#pragma once

#include "models/board_plan.h"

namespace models {

VOID RunScriptStep(const ScriptStepPlan &Step);

namespace env {

// What a step needs of each side.
VOID BeginStep(const ScriptStepPlan &Step);  // note it in the record
VOID StartDriver();                          // load and start the driver image
EFI_TPL RaiseTpl(EFI_TPL Tpl);
VOID RestoreTpl(EFI_TPL Old);
VOID SignalBootGroup(const EFI_GUID &Group);  // as the boot manager does
VOID RunHooks(UINT64 Argument);               // through the driver's hook interface, if it is there
VOID EndStep();                               // after the TPL dropped

}  // namespace env
}  // namespace models
