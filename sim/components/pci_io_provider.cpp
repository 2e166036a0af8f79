// PCI I/O interfaces on the handles of the board's PCI functions. Pci.Read reads the function's
// configuration space directly, as the PCI bus driver's root-bridge access would.
#include "sim/components/pci_io_provider.h"

#include "report/members.h"
#include "sim/efi_names.h"
#include "sim/simulator.h"

namespace sim {

namespace {

uint64_t Raw(const void *P) { return reinterpret_cast<uint64_t>(P); }

// The board file's failure for this function's member, if any.
std::optional<EFI_STATUS> BoardFailure(Simulator &S, PciLocation L, const char *Member) {
  // The first matching entry wins. Member is compared with the name Serve traces, so a board entry
  // has to use that spelling, such as "Pci.Read".
  for (const auto &F : S.Board().Devices.PciIo.Failures) {
    if (F.Location == L && F.Member == Member) {
      return F.Status;
    }
  }
  return std::nullopt;
}

// Records the call, applies an injected fault or the board's failure, or runs Body.
template <typename Body>
EFI_STATUS Serve(report::MemberId Member, const PciIoProvider::Instance *I, std::vector<uint64_t> Args, Body &&Run) {
  Simulator &S = Simulator::Active();
  const char *Name = report::MemberName(Member);
  TraceRecord R;
  R.Name = Name;
  R.Args = std::move(Args);
  R.Detail = I == nullptr ? "unknown PCI I/O" : FormatLocation(I->Location);
  R.Context = S.Fw().CodeContext;
  size_t Index = S.Log().Add(std::move(R));
  EFI_STATUS Status = EFI_SUCCESS;
  if (auto Fault = S.Fw().Faults.Next(Name)) {
    Status = *Fault;
    S.Log().At(Index).Injected = true;
  } else if (I == nullptr) {
    Status = EFI_INVALID_PARAMETER;
  } else if (auto Failure = BoardFailure(S, I->Location, Name)) {
    Status = *Failure;
  } else {
    std::string Result;
    Status = Run(S, *I, Result);
    S.Log().At(Index).Detail += Result;
  }
  S.Log().At(Index).Status = Status;
  return Status;
}

EFI_STATUS EFIAPI GetLocation(EFI_PCI_IO_PROTOCOL *This, UINTN *Segment, UINTN *Bus, UINTN *Device, UINTN *Function) {
  auto *P = Simulator::Active().Component<PciIoProvider>();
  return Serve(report::MemberId::GetLocation, P->Find(This), {Raw(This), Raw(Segment), Raw(Bus), Raw(Device), Raw(Function)},
               [&](Simulator &, const PciIoProvider::Instance &I, std::string &Result) {
                 if (Segment == nullptr || Bus == nullptr || Device == nullptr || Function == nullptr) {
                   return EFI_INVALID_PARAMETER;
                 }
                 *Segment = 0;
                 *Bus = I.Location.Bus;
                 *Device = I.Location.Device;
                 *Function = I.Location.Function;
                 Result = " -> segment 0";
                 return EFI_SUCCESS;
               });
}

EFI_STATUS EFIAPI PciRead(EFI_PCI_IO_PROTOCOL *This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT32 Offset, UINTN Count,
                          VOID *Buffer) {
  auto *P = Simulator::Active().Component<PciIoProvider>();
  return Serve(report::MemberId::PciRead, P->Find(This), {Raw(This), Width, Offset, Count, Raw(Buffer)},
               [&](Simulator &S, const PciIoProvider::Instance &I, std::string &Result) {
                 // UEFI 2.10, 14.4: widths 0 to 3 are 1, 2, 4 and 8 bytes; the range must lie in the space.
                 if (Width > EfiPciIoWidthUint64 || Buffer == nullptr) {
                   return EFI_INVALID_PARAMETER;
                 }
                 uint64_t Bytes = 1ull << Width;
                 if (Offset + Bytes * Count > 4096) {
                   return EFI_UNSUPPORTED;
                 }
                 const PciFunction *F = S.Pci().Find(I.Location);
                 auto *To = static_cast<uint8_t *>(Buffer);
                 for (uint64_t B = 0; B < Bytes * Count; ++B) {
                   To[B] = F == nullptr ? 0xFF : F->Config[Offset + B];
                 }
                 Result = ", width " + std::to_string(Width) + ", offset " + HexValue(Offset) + ", count " +
                          std::to_string(Count) + " -> " + Hex(To, Bytes * Count);
                 return EFI_SUCCESS;
               });
}

// A handle needs an interface of its own; functions without PCI I/O keep a device path node.
EFI_DEVICE_PATH_PROTOCOL EndOfPath = {0x7F, 0xFF, {4, 0}};

}  // namespace

// Takes the functions on the bus at this moment. One added later gets no handle, so a component
// that adds functions, as OnboardLan::Attach can, has to attach earlier.
void PciIoProvider::Attach(Simulator &S) {
  for (const auto &[Location, Function] : S.Pci().Functions()) {
    // The firmware is given pointers into the instance, so it is allocated on its own: growth of
    // Instances moves the owning pointers, not the objects.
    auto I = std::make_unique<Instance>();
    I->Location = Location;
    I->Protocol.Pci.Read = PciRead;
    I->Protocol.GetLocation = GetLocation;
    for (const auto &W : S.Board().Devices.PciIo.Without) {
      // Any match clears the flag and later entries cannot set it again.
      I->HasPciIo &= !(W == Location);
    }
    // Handle starts null, so the first installation creates the handle and the second adds PCI I/O
    // to that same handle. The one EndOfPath node is shared by all instances.
    S.Fw().RunAs(ImageOwner::Firmware, [&] {
      (void)S.Fw().InstallProtocolInterface(&I->Handle, EfiDevicePathProtocolGuid, &EndOfPath);
      if (I->HasPciIo) {
        (void)S.Fw().InstallProtocolInterface(&I->Handle, EfiPciIoProtocolGuid, &I->Protocol);
      }
      return 0;
    });
    Instances.push_back(std::move(I));
  }
}

EFI_HANDLE PciIoProvider::HandleOf(PciLocation L) const {
  for (const auto &I : Instances) {
    if (I->Location == L) {
      return I->Handle;
    }
  }
  return nullptr;
}

// Null also when the function exists but the board lists it as having no PCI I/O; HandleOf still
// returns a handle for it.
EFI_PCI_IO_PROTOCOL *PciIoProvider::PciIoOf(PciLocation L) const {
  for (const auto &I : Instances) {
    if (I->Location == L && I->HasPciIo) {
      return &I->Protocol;
    }
  }
  return nullptr;
}

std::optional<PciLocation> PciIoProvider::LocationOf(EFI_HANDLE Handle) const {
  for (const auto &I : Instances) {
    if (I->Handle == Handle) {
      return I->Location;
    }
  }
  return std::nullopt;
}

const PciIoProvider::Instance *PciIoProvider::Find(const EFI_PCI_IO_PROTOCOL *Protocol) const {
  for (const auto &I : Instances) {
    if (&I->Protocol == Protocol) {
      return I.get();
    }
  }
  return nullptr;
}

}  // namespace sim
