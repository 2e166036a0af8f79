// The PCI bus driver's view of the board: one handle per PCI function of the board, carrying an
// EFI_PCI_IO_PROTOCOL whose GetLocation and Pci.Read the driver calls (both traced, both able to
// fail by fault injection or as the board file says). Other models find handles here.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "driver/platform/pci_io_protocol.h"
#include "sim/components/component.h"

namespace sim {

class PciIoProvider : public BoardComponent {
 public:
  struct Instance {
    EFI_PCI_IO_PROTOCOL Protocol{};  // first: the interface pointer is the instance's address
    PciLocation Location;
    EFI_HANDLE Handle = nullptr;
    bool HasPciIo = true;
  };

  void Attach(Simulator &S) override;

  // The handle of the function at L, or null when the board has no such function.
  EFI_HANDLE HandleOf(PciLocation L) const;
  EFI_PCI_IO_PROTOCOL *PciIoOf(PciLocation L) const;
  // The location of a function's handle, if it is one.
  std::optional<PciLocation> LocationOf(EFI_HANDLE Handle) const;
  const Instance *Find(const EFI_PCI_IO_PROTOCOL *Protocol) const;

 private:
  std::vector<std::unique_ptr<Instance>> Instances;
};

}  // namespace sim
