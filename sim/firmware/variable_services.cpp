// Variables by name and vendor GUID, with attributes and the size rules of GetVariable/SetVariable.
#include <algorithm>
#include <cstring>

#include "sim/efi_names.h"
#include "sim/firmware/firmware.h"

namespace sim {

namespace {

// Names the UEFI specification defines under EFI_GLOBAL_VARIABLE (UEFI 2.10, 3.3); with four hex
// digits where the name carries a number.
bool IsDefinedGlobalName(const std::string &Name) {
  static const char *const Fixed[] = {
      "AuditMode", "BootCurrent", "BootNext", "BootOrder", "BootOptionSupport", "ConIn", "ConInDev", "ConOut",
      "ConOutDev", "dbDefault", "dbrDefault", "dbtDefault", "dbxDefault", "DeployedMode", "DriverOrder", "ErrOut",
      "ErrOutDev", "HwErrRecSupport", "KEK", "KEKDefault", "Lang", "LangCodes", "OsIndications",
      "OsIndicationsSupported", "OsRecoveryOrder", "PK", "PKDefault", "PlatformLang", "PlatformLangCodes",
      "PlatformRecovery0000", "SignatureSupport", "SecureBoot", "SetupMode", "SysPrepOrder", "Timeout",
      "VendorKeys", "CryptoIndications", "CryptoIndicationsSupported", "CryptoIndicationsActivated"};
  for (const char *F : Fixed) {
    if (Name == F) {
      return true;
    }
  }
  // The suffix must be exactly four digits or capitals A to F: Boot000A passes, while Boot000a and
  // Boot1 fail.
  for (const char *Prefix : {"Boot", "Driver", "SysPrep", "Key", "PlatformRecovery"}) {
    size_t N = std::strlen(Prefix);
    if (Name.size() == N + 4 && Name.compare(0, N, Prefix) == 0 &&
        std::all_of(Name.begin() + static_cast<long>(N), Name.end(),
                    [](char C) { return std::isxdigit(static_cast<unsigned char>(C)) && !std::islower(C); })) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Puts a variable straight into the store, replacing both value and attributes of an existing one.
// None of SetVariable's checks apply, so it can hold names and attributes that SetVariable
// refuses.
void Firmware::StoreVariable(const std::u16string &Name, const EFI_GUID &Guid, UINT32 Attributes,
                             std::vector<uint8_t> Data) {
  Vars[{Name, GuidText(Guid)}] = {Attributes, std::move(Data)};
}

// Looks the variable up by name and GUID text, the same key that StoreVariable and SetVariable
// build. DataSize is the buffer's capacity on entry and the value's size on success.
EFI_STATUS Firmware::GetVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 *Attributes, UINTN *DataSize,
                                 VOID *Data) {
  if (Name == nullptr || Guid == nullptr || DataSize == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto It = Vars.find({std::u16string(Name), GuidText(*Guid)});
  if (It == Vars.end()) {
    return EFI_NOT_FOUND;
  }
  const StoredVariable &V = It->second;
  // The size test comes before the Data check so that a caller can ask for the size with a null
  // buffer: for a 10-byte value, a size of 0 gives EFI_BUFFER_TOO_SMALL and sets DataSize to 10.
  // Attributes stay unwritten on this path.
  if (*DataSize < V.Data.size()) {
    *DataSize = V.Data.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  // A null buffer is accepted for an empty value, since nothing is copied.
  if (Data == nullptr && !V.Data.empty()) {
    return EFI_INVALID_PARAMETER;
  }
  if (!V.Data.empty()) {
    std::memcpy(Data, V.Data.data(), V.Data.size());
  }
  *DataSize = V.Data.size();
  if (Attributes != nullptr) {
    *Attributes = V.Attributes;
  }
  return EFI_SUCCESS;
}

// Creates, replaces or deletes a variable. Every argument check runs before the store is touched,
// so a refused call leaves it unchanged.
EFI_STATUS Firmware::SetVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN DataSize,
                                 const VOID *Data) {
  if (Name == nullptr || Name[0] == 0 || Guid == nullptr || (DataSize != 0 && Data == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  // Runtime access needs boot-service access; only the three basic attributes are modelled.
  if ((Attributes & EFI_VARIABLE_RUNTIME_ACCESS) != 0 && (Attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS) == 0) {
    return EFI_INVALID_PARAMETER;
  }
  if ((Attributes & ~0x7u) != 0) {
    return EFI_UNSUPPORTED;
  }
  std::string Narrowed = Narrow(Name);
  // This also covers deletion: while the profile enforces the rule, an undefined name under the
  // global GUID cannot be removed here either.
  if (ProfileSettings.GlobalVariableNamespaceRule && GuidEquals(*Guid, EfiGlobalVariableGuid) &&
      !IsDefinedGlobalName(Narrowed)) {
    return EFI_INVALID_PARAMETER;
  }
  auto Key = std::make_pair(std::u16string(Name), GuidText(*Guid));
  auto It = Vars.find(Key);
  // Deletion is requested by an empty value or by attributes without boot-service or runtime
  // access, even if data is given. It must precede the attribute comparison below, because a
  // delete need not repeat the stored attributes.
  if (DataSize == 0 || (Attributes & (EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS)) == 0) {
    if (It == Vars.end()) {
      return EFI_NOT_FOUND;
    }
    Vars.erase(It);
    return EFI_SUCCESS;
  }
  // Attributes are fixed once a variable exists: one stored with 7 cannot be rewritten with 3
  // until it has been deleted.
  if (It != Vars.end() && It->second.Attributes != Attributes) {
    return EFI_INVALID_PARAMETER;
  }
  const auto *Bytes = static_cast<const uint8_t *>(Data);
  Vars[Key] = {Attributes, std::vector<uint8_t>(Bytes, Bytes + DataSize)};
  return EFI_SUCCESS;
}

}  // namespace sim
