/*
 * Announces the board's controllers by installing one shared interface on their handles, directly
 * or from inside a notification. The state kept per target decides between a first installation
 * and a reinstallation, so it has to last from step to step.
 */
#include "models/controller_readiness.h"

#include "models/board_models.h"

namespace models {

VOID ControllerReadiness::InstallTargets() {
  for (UINTN I = 0; I < Board.Count; ++I) {
    const ReadyTargetPlan &T = Board.Targets[I];
    ReadyTargetState &S = States[I];
    S.Attempted = true;
    // A function that was missing is looked up again at the next step; a handle once found is
    // kept.
    if (T.OnPciFunction && S.Handle == nullptr) {
      S.Handle = env::PciFunctionHandle(T.At);
      S.Found = S.Handle != nullptr;
      if (S.Handle == nullptr) {
        S.LastStatus = EFI_NOT_FOUND;  // the machine has no such function: nothing to announce
        continue;
      }
    }
    // Read before Installed is set below, so the log tells a first installation from a repeat.
    bool Again = S.Installed;
    S.LastStatus = Again ? env::ReinstallInterface(S.Handle, ControllerReadyProtocolGuid, &ReadyInterface)
                         : env::InstallInterface(&S.Handle, ControllerReadyProtocolGuid, &ReadyInterface);
    if (!EFI_ERROR(S.LastStatus)) {
      S.Installed = true;
      ++S.Installations;
      Log.Add({I, S.Handle, Again, env::CurrentTpl(), Steps});
    }
  }
}

VOID ControllerReadiness::RunStep() {
  ++Steps;
  if (Board.FromNotification) {
    env::RunFromCallbackNotification([] { env::Models().Readiness.InstallTargets(); });
  } else {
    InstallTargets();
  }
}

}  // namespace models
