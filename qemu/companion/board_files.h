// The board's files inside a dispatched boot: the runner hands the files the harness reads from its
// FAT volume (and the driver's file name) to the machine as QEMU firmware-configuration files under
// "opt/board/" (-fw_cfg name=...,file=...), since no file system is connected while the DXE core
// dispatches. They are served to the session's loaders through a read-only file interface, so the
// board is read exactly as from its volume.
#pragma once

#include "qemu/firmware/uefi_files.h"

namespace companion {

// The root of the board's files: Open("\\NAME") opens "opt/board/NAME". Null when the machine has
// no firmware-configuration device.
fwside::FileProtocol *OpenBoardFiles();

}  // namespace companion
