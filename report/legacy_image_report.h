// What the boot left in the legacy BIOS image, decoded from the F segment's bytes (which both
// sides read): the identity stamp and the optical drive descriptor.
#pragma once

#include "report/json_writer.h"

namespace report {

// "identity": the image signature, the "$BV#" record, the identity record and the project name.
// After is the 64 KiB segment at Base as the boot left it.
VOID WriteLegacyIdentity(JsonWriter &J, UINT64 Base, const UINT8 *After, UINTN Size);

// "optical_drive_descriptor": the first "ODD$" record on a 16-byte boundary, or null when the image
// holds none. Its fields are decoded only where the boot changed the record, and then only the
// fields the controller kind gives a meaning: a record the driver left alone means nothing.
VOID WriteOpticalDriveDescriptor(JsonWriter &J, UINT64 Base, const UINT8 *Before, const UINT8 *After, UINTN Size);

// The name of a descriptor's controller kind (2, 3, 5), or null for another value.
const char *ControllerKindName(UINT8 Kind);

}  // namespace report
