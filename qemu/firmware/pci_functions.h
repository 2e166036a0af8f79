// The PCI functions of the machine as the firmware's PCI bus driver made them: their handles and
// PCI I/O instances, whose GetLocation and Pci.Read the recorder wraps in place (pci_functions.cpp).
#pragma once

#include "models/board_env.h"

namespace fwside {

using Location = models::PciAddress;

struct PciFunction {
  EFI_HANDLE Handle;
  UINT8 *PciIo;
  Location At;
};

// Finds every PCI function's handle and location, and wraps the two members in each instance; a
// later call adds the functions whose handles the PCI bus driver has created since.
VOID MapPciFunctions(EFI_BOOT_SERVICES *Boot);
// The function at At, or the function whose handle is Handle; null when the machine has none.
PciFunction *FunctionAt(const Location &At);
PciFunction *FunctionOf(UINT64 Handle);
UINTN PciFunctionCount();
const PciFunction &PciFunctionAt(UINTN I);
UINTN WrappedPciIoInstances();

}  // namespace fwside
