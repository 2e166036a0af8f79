// The platform configuration record: the 1009-byte content of the variable "Setup", the offsets
// of the bytes this driver uses, and reading and writing it as one whole record. Each hook reads its
// own copy for the duration of one run.
#pragma once

#include "driver/platform/uefi_services.h"

constexpr UINTN SetupDataSize = 1009;

constexpr UINTN OnboardLanMacOffset = 181;  // 6 bytes: onboard LAN station address
constexpr UINTN OnboardLanMacLength = 6;
constexpr UINTN StorageRendezvousModeOffset = 435;
constexpr UINTN SsdStateOffset = 500;
constexpr UINTN ReadyToBootOptionOffset = 509;
constexpr UINTN OnboardLanModeOffset = 566;
constexpr UINTN SecondLanModeOffset = 567;

struct SetupData {
  UINT8 Bytes[SetupDataSize];
};
static_assert(sizeof(SetupData) == 0x3F1);

constexpr EFI_GUID SetupVariableGuid = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
constexpr UINT32 SetupVariableAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// Reads "Setup" into Record. Any status other than success means the content is not to be used:
// a stored record larger than 1009 bytes fails with EFI_BUFFER_TOO_SMALL, and one that reads with
// any other size than 1009 fails with EFI_NOT_FOUND, so a short record never reaches storage.
[[nodiscard]] EFI_STATUS ReadSetup(SetupData *Record);

// Writes Record back as "Setup", non-volatile, 1009 bytes.
EFI_STATUS WriteSetup(const SetupData *Record);
