// COM1 (a 16550 at port 0x3F8, which QEMU's -nographic puts on standard output): where the
// firmware side prints its progress and the boot report, written by the one report writer.
#pragma once

#include "driver/platform/uefi_base.h"
#include "report/json_writer.h"

namespace fwside {

VOID SerialWrite(const char *Text);

// The report writer's sink on COM1.
report::Sink SerialSink();

using JsonWriter = report::JsonWriter;

}  // namespace fwside
