// Task priority levels, events, event groups and notification dispatch.
// A signalled event's notification is queued and runs once the TPL drops below the event's own:
// higher TPL first, first in first out within one TPL. Two notifications of one TPL never nest.
#include <algorithm>

#include "sim/efi_names.h"
#include "sim/firmware/firmware.h"
#include "sim/symbols.h"

namespace sim {

EFI_TPL Firmware::RaiseTpl(EFI_TPL NewTpl) {
  EFI_TPL Old = Tpl;
  if (NewTpl < Tpl) {
    AddViolation("tpl", "RaiseTPL to " + std::to_string(NewTpl) + " below the current " + std::to_string(Tpl));
    // The level stays where it was, and the caller gets the current TPL back, so a matching
    // RestoreTpl still works.
    return Old;
  }
  Tpl = NewTpl;
  return Old;
}

VOID Firmware::RestoreTpl(EFI_TPL OldTpl) {
  if (OldTpl > Tpl) {
    AddViolation("tpl", "RestoreTPL to " + std::to_string(OldTpl) + " above the current " + std::to_string(Tpl));
    return;
  }
  // Runs before Tpl is lowered and takes only events above the new level. Going from 16 down to 4,
  // a pending event at TPL 8 runs here, while one at 4 would stay queued.
  Dispatch(OldTpl);
  Tpl = OldTpl;
}

// Compares addresses without dereferencing the handle, so a null or unknown one gives nullptr.
// Closed events are found as well, so callers that need an open one must check Closed.
EventRecord *Firmware::FindEvent(EFI_EVENT Event) const {
  for (const auto &E : AllEvents) {
    if (E.get() == Event) {
      return E.get();
    }
  }
  return nullptr;
}

EFI_STATUS Firmware::CreateEvent(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY Notify, VOID *Context,
                                 const EFI_GUID *Group, EFI_EVENT *Event) {
  if (Event == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  bool Notifies = (Type & (EVT_NOTIFY_SIGNAL | EVT_NOTIFY_WAIT)) != 0;
  // A notification level must lie strictly between TPL_APPLICATION and TPL_HIGH_LEVEL, so 8 and 16
  // are accepted while 4 and 31 are refused. Events that do not notify skip this check.
  if (Notifies && (Notify == nullptr || NotifyTpl <= TPL_APPLICATION || NotifyTpl >= TPL_HIGH_LEVEL)) {
    return EFI_INVALID_PARAMETER;
  }
  if ((Type & EVT_NOTIFY_SIGNAL) != 0 && (Type & EVT_NOTIFY_WAIT) != 0) {
    return EFI_INVALID_PARAMETER;
  }
  auto Record = std::make_unique<EventRecord>();
  Record->Id = NextId++;
  Record->Type = Type;
  Record->Tpl = NotifyTpl;
  Record->Notify = Notify;
  Record->Context = Context;
  if (Group != nullptr) {
    Record->Group = *Group;
  }
  // The image running under RunAs or SwitchImage becomes the owner, which later decides whether
  // the notification is traced and whether an unloaded driver blocks it.
  Record->Owner = Current;
  *Event = Record.get();
  // The list holds pointers, so its growth does not move the record and the handle given to the
  // caller stays valid.
  AllEvents.push_back(std::move(Record));
  return EFI_SUCCESS;
}

// An event that is already pending keeps its place in the queue, so two signals before it runs
// give one run. Events without EVT_NOTIFY_SIGNAL are never queued.
void Firmware::Enqueue(EventRecord *E) {
  if ((E->Type & EVT_NOTIFY_SIGNAL) == 0 || E->Pending || E->Closed) {
    return;
  }
  E->Pending = true;
  E->QueuedAt = ++QueueCounter;
}

EFI_STATUS Firmware::SignalEvent(EFI_EVENT Event) {
  EventRecord *E = FindEvent(Event);
  if (E == nullptr || E->Closed) {
    return EFI_INVALID_PARAMETER;
  }
  // All open members are queued before anything runs. A notification may create events and grow
  // AllEvents, which would invalidate this loop if members were dispatched inside it.
  if (E->Group) {
    for (const auto &Member : AllEvents) {
      if (!Member->Closed && Member->Group && GuidEquals(*Member->Group, *E->Group)) {
        Enqueue(Member.get());
      }
    }
  } else {
    Enqueue(E);
  }
  // Events above the caller's TPL run before SignalEvent returns; the others wait until RestoreTpl
  // lowers the level.
  Dispatch(Tpl);
  return EFI_SUCCESS;
}

EFI_STATUS Firmware::CloseEvent(EFI_EVENT Event) {
  EventRecord *E = FindEvent(Event);
  if (E == nullptr || E->Closed) {
    return EFI_INVALID_PARAMETER;
  }
  E->Closed = true;
  // Cancels a notification that is queued but has not run. The record itself stays for FindEvent
  // and the report.
  E->Pending = false;
  for (auto &R : AllRegistrations) {
    if (R->Event == E) {
      R->Dropped = true;
    }
  }
  return EFI_SUCCESS;
}

// CreateEvent refuses a signal event without a notification function, so the temporary group
// member needs this empty one.
static VOID EFIAPI Nothing(EFI_EVENT, VOID *) {}

// Runs as firmware code, so the temporary event is not traced or counted as the driver's. At
// TPL_CALLBACK or above its own notification is dropped by the close, but the other members it
// queued stay pending.
VOID Firmware::SignalEventGroup(const EFI_GUID &Group) {
  EFI_EVENT Event = nullptr;
  RunAs(ImageOwner::Firmware, [&] {
    if (CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Nothing, nullptr, &Group, &Event) == EFI_SUCCESS) {
      (void)SignalEvent(Event);
      (void)CloseEvent(Event);
    }
    return 0;
  });
}

// Searches the whole list again after each run, because a notification may signal, close or create
// events. With A at TPL 8, B at 16 and C at 8 queued in that order, the runs are B, A, C.
void Firmware::Dispatch(EFI_TPL Above) {
  for (;;) {
    EventRecord *Next = nullptr;
    for (const auto &E : AllEvents) {
      if (E->Pending && E->Tpl > Above &&
          (Next == nullptr || E->Tpl > Next->Tpl || (E->Tpl == Next->Tpl && E->QueuedAt < Next->QueuedAt))) {
        Next = E.get();
      }
    }
    if (Next == nullptr) {
      return;
    }
    // Cleared before the run, so an event signalled from its own notification can be queued again.
    // It then runs after the current one returns, as its TPL is not above the running level.
    Next->Pending = false;
    RunNotification(Next);
  }
}

void Firmware::RunNotification(EventRecord *E) {
  if (E->Owner == ImageOwner::Driver && DriverUnloaded) {
    AddViolation("unloaded-call", "notification of event " + std::to_string(E->Id) +
                                      " would call into the unloaded driver image");
    return;
  }
  EFI_TPL Saved = Tpl;
  Tpl = E->Tpl;
  ++E->Runs;
  if (E->Owner == ImageOwner::Driver) {
    TraceRecord R;
    R.What = TraceRecord::Kind::Notify;
    R.Name = "event " + std::to_string(E->Id);
    R.Args = {E->Id, E->Tpl, reinterpret_cast<uint64_t>(E->Notify)};
    R.Detail = "at TPL " + std::to_string(E->Tpl);
    R.Trigger = TriggerOf(*E);
    Log.Add(std::move(R));
  }
  std::string SavedContext = CodeContext;
  std::string SavedTrigger = CodeTrigger;
  if (E->Owner == ImageOwner::Driver) {
    CodeContext = FunctionName(reinterpret_cast<const void *>(E->Notify));
    CodeTrigger = TriggerOf(*E);
  }
  RunAs(E->Owner, [&] {
    E->Notify(E, E->Context);
    return 0;
  });
  CodeContext = SavedContext;
  CodeTrigger = SavedTrigger;
  if (Tpl != E->Tpl) {
    AddViolation("tpl", "notification of event " + std::to_string(E->Id) + " returned at TPL " + std::to_string(Tpl) +
                            " instead of " + std::to_string(E->Tpl));
  }
  Tpl = Saved;
}

std::string Firmware::TriggerOf(const EventRecord &E) const {
  if (E.Group) {
    return "notify " + GuidName(*E.Group);
  }
  for (const auto &Reg : AllRegistrations) {
    if (Reg->Event == &E) {
      return "notify " + GuidName(Reg->Protocol);
    }
  }
  return "event " + std::to_string(E.Id);
}

}  // namespace sim
