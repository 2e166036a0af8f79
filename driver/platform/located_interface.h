// Locating an interface the driver calls through. LocateProtocol may succeed with a null interface
// (a protocol installed as a tag, or a faulty installation): there is nothing to call through, so a
// null interface counts as absent, as a failed look-up does. Tags, whose interface is legitimately
// NULL (the PCI enumeration-complete protocol, the milestones, the readiness protocol), are only
// watched for, never looked up here; interfaces taken from a handle (PCI I/O, device paths, device
// records) are checked for null where HandleProtocol hands them over.
#pragma once

#include "driver/platform/uefi_services.h"

// The first interface installed under Guid, or null when there is none to call through.
VOID *LocateInterface(const EFI_GUID *Guid);

template <typename Interface>
Interface *LocateInterfaceAs(const EFI_GUID *Guid) {
  return static_cast<Interface *>(LocateInterface(Guid));
}
