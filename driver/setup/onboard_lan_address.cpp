// Onboard LAN address capture: checks the controller at PCI 0:19.0, reads "Setup", copies the six
// station-address bytes from the controller's register space into bytes 181-186 and writes "Setup"
// back. Memory decoding is forced on only around the copy; the command byte is restored after it.
#include "driver/setup/onboard_lan_address.h"

#include "driver/platform/board_locations.h"
#include "driver/platform/hardware_access.h"
#include "driver/platform/pci_access.h"
#include "driver/platform/setup_variable.h"

// The onboard controller's fixed location.

// PCI Local Bus 3.0, 6.2.1: identification and class code.
constexpr UINT8 PciVendorIdOffset = 0x00;
constexpr UINT32 PciVendorIdMask = 0xFFFF;
constexpr UINT32 PciVendorIntel = 0x8086;
constexpr UINT8 PciClassCodeOffset = 0x08;  // the revision in bits 0-7, the class code above it
constexpr UINT32 PciClassCodeMask = 0xFFFFFF00;
constexpr UINT32 PciClassEthernet = 0x02000000;  // network controller, Ethernet, programming interface 0

// PCI Local Bus 3.0, 6.2.2: Command register.
constexpr UINT8 PciCommandOffset = 0x04;
constexpr UINT8 PciCommandMemorySpace = 1u << 1;

// PCI Local Bus 3.0, 6.2.5.1: Base Address registers. Bit 0 selects I/O space; for memory, bits 1-2
// give the type (2 = 64-bit, its upper half in the next register) and bit 3 prefetchability. The
// four low bits are flags, not address.
constexpr UINT8 PciBar0Offset = 0x10;
constexpr UINT8 PciBar1Offset = 0x14;
constexpr UINT32 PciBarIoSpace = 1u << 0;
constexpr UINT32 PciBarTypeMask = 3u << 1;
constexpr UINT32 PciBarType64 = 2u << 1;
constexpr UINT32 PciBarMemoryFlagsMask = 0xF;

// The controller holds its station address at this offset of its register space.
constexpr UINT64 StationAddressOffset = 0x40;

constexpr UINT8 OnboardLanModeCapture1 = 1;
constexpr UINT8 OnboardLanModeCapture2 = 2;

VOID CaptureOnboardLanAddress(EFI_EVENT Event, VOID *Context) {
  const UINT32 Id = CfgRead32(OnboardLanBus, OnboardLanDevice, OnboardLanFunction, PciVendorIdOffset);
  const UINT32 Class = CfgRead32(OnboardLanBus, OnboardLanDevice, OnboardLanFunction, PciClassCodeOffset);
  if ((Id & PciVendorIdMask) != PciVendorIntel || (Class & PciClassCodeMask) != PciClassEthernet) {
    return;
  }
  SetupData Record;
  if (EFI_ERROR(ReadSetup(&Record))) {
    return;
  }
  const UINT8 Mode = Record.Bytes[OnboardLanModeOffset];
  if (Mode != OnboardLanModeCapture1 && Mode != OnboardLanModeCapture2) {
    return;
  }

  const UINT8 Command = CfgRead8(OnboardLanBus, OnboardLanDevice, OnboardLanFunction, PciCommandOffset);
  CfgWrite8(OnboardLanBus, OnboardLanDevice, OnboardLanFunction, PciCommandOffset, Command | PciCommandMemorySpace);
  const UINT32 Bar = CfgRead32(OnboardLanBus, OnboardLanDevice, OnboardLanFunction, PciBar0Offset);
  UINT64 Base = 0;
  if ((Bar & PciBarIoSpace) == 0) {
    Base = Bar & ~PciBarMemoryFlagsMask;
    if ((Bar & PciBarTypeMask) == PciBarType64) {
      Base |= static_cast<UINT64>(CfgRead32(OnboardLanBus, OnboardLanDevice, OnboardLanFunction, PciBar1Offset)) << 32;
    }
  }
  // An I/O BAR or an unassigned base names no memory to copy from.
  if (Base != 0) {
    for (UINTN I = 0; I < OnboardLanMacLength; ++I) {
      Record.Bytes[OnboardLanMacOffset + I] = PhysRead8(Base + StationAddressOffset + I);
    }
  }
  CfgWrite8(OnboardLanBus, OnboardLanDevice, OnboardLanFunction, PciCommandOffset, Command);
  if (Base != 0) {
    (void)WriteSetup(&Record);
  }
}
