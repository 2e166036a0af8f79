// The board's files as the firmware side reads them: whole files from a file interface (the
// harness's boot volume, the companion's firmware-configuration files), and the board's plan with
// the faults it injects handed to the recorder.
#pragma once

#include "models/board_plan.h"
#include "qemu/firmware/uefi_files.h"

namespace fwside {

// Reads the whole file Name of Root into a new pool buffer of Capacity bytes (EfiLoaderData).
// EFI_BAD_BUFFER_SIZE when the file fills the buffer (it may be larger still).
EFI_STATUS ReadWholeFile(EFI_BOOT_SERVICES *Boot, FileProtocol *Root, const CHAR16 *Name, UINTN Capacity,
                         UINT8 **Data, UINTN *Size);

// Reads the board's plan (plan.bin, written by boardsim plan) from Root with the simulator's own
// reader, and hands the faults it injects to the recorder. Null, or why the board cannot run, with
// *ErrorLine the 1-based fault that is refused (0 for none).
const char *LoadBoardPlan(EFI_BOOT_SERVICES *Boot, FileProtocol *Root, models::BoardPlan *Plan, UINTN *ErrorLine);

}  // namespace fwside
