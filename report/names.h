// The names a report gives to GUIDs, statuses and memory types: the one table of each, so the
// simulator's report, the firmware run's report and every reader of them agree on a name.
#pragma once

#include "driver/platform/uefi_base.h"

namespace report {

// The name of a GUID the driver or the board uses, or null for any other.
const char *GuidName(const EFI_GUID &Guid);
// The I-th GUID that has a name (I from 0), or null past the last: the table GuidName reads.
const EFI_GUID *NamedGuid(UINTN I, const char **Name);
// EFI_... for the statuses the driver tells apart, or null for any other.
const char *StatusName(EFI_STATUS Status);
// The UEFI memory type's name, or null beyond the defined range.
const char *MemoryTypeName(UINT64 Type);

}  // namespace report
