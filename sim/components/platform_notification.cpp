#include "sim/components/platform_notification.h"

#include "sim/simulator.h"

namespace sim {

namespace {
VOID EFIAPI RunWork(EFI_EVENT, VOID *Context) { (*static_cast<const std::function<void()> *>(Context))(); }
}  // namespace

void RunFromCallbackNotification(Simulator &S, const std::function<void()> &Work) {
  S.Fw().RunAs(ImageOwner::Firmware, [&] {
    EFI_EVENT Event = nullptr;
    auto *Context = const_cast<std::function<void()> *>(&Work);
    if (S.Fw().CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RunWork, Context, nullptr, &Event) == EFI_SUCCESS) {
      (void)S.Fw().SignalEvent(Event);
      (void)S.Fw().CloseEvent(Event);
    }
    return 0;
  });
}

}  // namespace sim
