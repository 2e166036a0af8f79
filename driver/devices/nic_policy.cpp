// Clears DeviceFlag in the device records of the board's two network controllers. Reads Setup,
// the queued DeviceRecordProtocolGuid handles, each record's class byte and location through its
// PCI I/O interface, and the secondary bus number of root port 0:1C.1 in enhanced configuration.
#include "driver/devices/nic_policy.h"

#include "driver/platform/board_locations.h"
#include "driver/platform/driver_events.h"
#include "driver/platform/service_context.h"
#include "driver/platform/pci_access.h"
#include "driver/platform/setup_variable.h"

DRIVER_STATE VOID *NicPolicyRegistration;

// PCI Local Bus 3.0, 6.2.1: the base class byte; 0x02 is a network controller.
constexpr UINT32 PciBaseClassOffset = 0x0B;
constexpr UINT8 PciClassNetwork = 0x02;

// The onboard LAN controller, and the root port whose secondary bus holds the second one.
constexpr UINT8 SecondLanPortBus = 0;
constexpr UINT8 SecondLanPortDevice = 0x1C;
constexpr UINT8 SecondLanPortFunction = 1;
constexpr UINT16 PciBridgeSecondaryBusOffset = 0x19;
static_assert(EcamOffset(SecondLanPortBus, SecondLanPortDevice, SecondLanPortFunction, PciBridgeSecondaryBusOffset) ==
              0xE1019);

// UEFI 2.10, 14.4: the two members called, Pci.Read and GetLocation.
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, Pci) + offsetof(EFI_PCI_IO_PROTOCOL_CONFIG_ACCESS, Read) == 0x30);
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, GetLocation) == 0x70);

// The Setup value that enables a rule.
constexpr UINT8 LanModeClearFlag = 1;

EFI_STATUS ArmNicPolicy(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_EVENT Event = nullptr;
  RegisterProtocolWatch(&DeviceRecordProtocolGuid, ApplyNicPolicy, &Event, &NicPolicyRegistration);
  return EFI_SUCCESS;
}

static VOID ApplyToRecord(EFI_HANDLE Handle, UINT8 OnboardLanMode, UINT8 SecondLanMode) {
  VOID *Interface = nullptr;
  (void)ServiceContext.BootServices->HandleProtocol(Handle, &DeviceRecordProtocolGuid, &Interface);
  auto *Record = static_cast<DeviceRecord *>(Interface);
  if (Record == nullptr || Record->PciIo == nullptr) {
    return;
  }
  EFI_PCI_IO_PROTOCOL *PciIo = Record->PciIo;
  UINT8 BaseClass = 0;
  EFI_STATUS Status = PciIo->Pci.Read(PciIo, EfiPciIoWidthUint8, PciBaseClassOffset, 1, &BaseClass);
  if (EFI_ERROR(Status) || BaseClass != PciClassNetwork) {
    return;
  }

  // Rule 1: the onboard controller, by its full location.
  UINTN Segment = 0, Bus = 0, Device = 0, Function = 0;
  Status = PciIo->GetLocation(PciIo, &Segment, &Bus, &Device, &Function);
  if (EFI_ERROR(Status)) {
    Bus = 0;  // a failed read compares as bus 0 below, whatever it left behind
  } else if (Bus == OnboardLanBus && Device == OnboardLanDevice && Function == OnboardLanFunction &&
             OnboardLanMode == LanModeClearFlag) {
    Record->DeviceFlag = 0;
  }

  // Rule 2: any network controller on the root port's secondary bus.
  UINT8 SecondaryBus =
      EcamRead8(SecondLanPortBus, SecondLanPortDevice, SecondLanPortFunction, PciBridgeSecondaryBusOffset);
  if (Bus == static_cast<UINTN>(SecondaryBus) && SecondLanMode == LanModeClearFlag) {
    Record->DeviceFlag = 0;
  }
}

// Installations made before a notification runs are delivered as one run, so each run takes
// handles until LocateHandle has none left; otherwise the last queued records would never be seen.
VOID EFIAPI ApplyNicPolicy(EFI_EVENT Event, VOID *Context) {
  SetupData Setup;
  if (EFI_ERROR(ReadSetup(&Setup))) {
    return;
  }
  UINT8 OnboardLanMode = Setup.Bytes[OnboardLanModeOffset];
  UINT8 SecondLanMode = Setup.Bytes[SecondLanModeOffset];
  if (OnboardLanMode == 0 && SecondLanMode == 0) {
    return;
  }
  for (;;) {
    EFI_HANDLE Handle = nullptr;
    UINTN BufferSize = sizeof(Handle);
    EFI_STATUS Status = ServiceContext.BootServices->LocateHandle(ByRegisterNotify, nullptr, NicPolicyRegistration,
                                                                  &BufferSize, &Handle);
    if (EFI_ERROR(Status)) {
      return;
    }
    ApplyToRecord(Handle, OnboardLanMode, SecondLanMode);
  }
}
