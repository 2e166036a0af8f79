// The platform's legacy services (LegacyServicesProtocol members 4, 6 and 7) and the F segment
// they guard: the board's image goes into 0xF0000 before the boot; OpenLegacyRegion and
// CloseLegacyRegion make the segment writable and read-only again through the environment (one
// 64 KiB granule, as a chipset's legacy-region register has it); RemoveBbsEntry marks the legacy
// BIOS's entry or compacts the table, as the board says.
#pragma once

#include "driver/platform/legacy_bios_protocol.h"
#include "driver/platform/legacy_services_protocol.h"
#include "models/field_table.h"
#include "models/records.h"

namespace models {

using ::FSegmentBase;  // driver/platform/legacy_image_layout.h
using ::FSegmentSize;
// BootPriority of an entry that takes no part in legacy boot.
constexpr UINT16 BbsIgnoreEntry = 0xFFFC;

// Board-file section "legacy", the legacy services' part.
struct LegacyServicesPlan {
  bool Present;        // the interface is installed
  bool Compact;        // RemoveBbsEntry compacts the table; otherwise it marks the entry
  const UINT8 *Image;  // the F segment at power-on (FSegmentSize bytes), or null to leave it as it is
};

inline constexpr const char *BbsRemovalNames[] = {"mark", "compact"};
inline constexpr Field LegacyServicesFields[] = {
    FlagField("services", offsetof(LegacyServicesPlan, Present), true, "the legacy services interface is installed"),
    ChoiceField("remove_mode", offsetof(LegacyServicesPlan, Compact), BbsRemovalNames, 0,
                "how the legacy services take an entry out of the BBS table"),
    BytesField(offsetof(LegacyServicesPlan, Image), 0, FSegmentSize, FieldNullable, ~UINTN{0},
               "the F segment at power-on"),
};
inline constexpr FieldTable LegacyServicesTable = TableOf(sizeof(LegacyServicesPlan), LegacyServicesFields);
static_assert(WellFormed(LegacyServicesTable));

struct BbsRemovalRecord {
  UINT8 Index;  // the argument as the member received it
  EFI_STATUS Status;
  bool Injected;
  bool HasEntry;
  BBS_TABLE Entry;  // the entry the index named when the call came
};

class LegacyServices {
 public:
  // Places the image (open, copy, close) and installs the interface if the board has it.
  VOID Install(const LegacyServicesPlan &Plan);

  EFI_STATUS InstallStatus() const { return InstallResult; }
  bool ImageGiven() const { return Board.Image != nullptr; }
  // The segment read back as the image after the copy.
  bool ImageLoaded() const { return Loaded; }
  const UINT8 *InitialImage() const { return Board.Image; }
  // The window as the members left it, and whether the last open failed by an injected fault
  // (and was not followed by a close).
  bool WindowOpen() const { return Open; }
  bool OpenFailedByFault() const { return OpenFaulted; }
  const Records<BbsRemovalRecord, 512> &Removals() const { return Removed; }

 private:
  static EFI_STATUS EFIAPI RemoveBbsEntry(LegacyServicesProtocol *This, UINT8 EntryIndex);
  static EFI_STATUS EFIAPI OpenLegacyRegion(UINT32 RegionStart, UINT32 RegionLength, UINT32 *Output1, UINT32 *Output2);
  static EFI_STATUS EFIAPI CloseLegacyRegion(UINT32 RegionStart, UINT32 RegionLength);
  static EFI_STATUS EFIAPI UncalledMember();

  LegacyServicesProtocol Protocol{};
  LegacyServicesPlan Board{};
  EFI_STATUS InstallResult = EFI_NOT_FOUND;
  bool Loaded = false;
  bool Open = false;
  bool OpenFaulted = false;
  Records<BbsRemovalRecord, 512> Removed;
};

}  // namespace models
