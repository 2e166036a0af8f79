// The board's files inside a dispatched boot: the runner hands board.txt, fseg.bin and dsdt.aml to
// the machine as QEMU firmware-configuration files under "opt/board/" (-fw_cfg name=...,file=...),
// since no file system is connected while the DXE core dispatches. They are served to the harness's
// loaders through a read-only file interface, so the board is read exactly as from its FAT volume.
#pragma once

#include "qemu/harness/harness_uefi.h"

namespace companion {

// The root of the board's files: Open("\\board.txt") opens "opt/board/board.txt". Null when the
// machine has no firmware-configuration device.
harness::FileProtocol *OpenBoardFiles();

}  // namespace companion
