#include "sim/components/platform_notification.h"

#include "sim/simulator.h"

namespace sim {

namespace {
VOID EFIAPI RunWork(EFI_EVENT, VOID *Context) { (*static_cast<const std::function<void()> *>(Context))(); }
}  // namespace

void RunFromCallbackNotification(Simulator &S, const std::function<void()> &Work) {
  S.Fw().RunAs(ImageOwner::Firmware, [&] {
    EFI_EVENT Event = nullptr;
    // The event stays open: during a step held at TPL_CALLBACK or above its notification is still
    // pending here, and closing it would drop the work (the real-firmware comparison found the
    // installations of such a step missing). The work outlives this call for the same reason.
    S.PlatformWork.push_back(Work);
    auto *Context = &S.PlatformWork.back();
    if (S.Fw().CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RunWork, Context, nullptr, &Event) == EFI_SUCCESS) {
      (void)S.Fw().SignalEvent(Event);
    }
    return 0;
  });
}

}  // namespace sim
