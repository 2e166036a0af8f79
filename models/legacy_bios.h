// The platform's legacy BIOS: its instance (EFI_LEGACY_BIOS_PROTOCOL and the platform's two
// members) with GetBbsInfo over the board's BBS table, and one handle per device path of the
// board, which the entries name in IBV1/IBV2. The table and the paths are board memory
// (env::AllocateBoardMemory): in the simulator they lie flush against an unreadable page.
#pragma once

#include "driver/platform/legacy_platform_link.h"
#include "models/field_table.h"
#include "models/records.h"

namespace models {

struct DevicePathPlan {
  const char *Name;
  const UINT8 *Bytes;  // the whole path, nodes and end node
  UINTN Size;
};

struct BbsEntryPlan {
  BBS_TABLE Entry;
  INTN Path;  // the device path whose handle goes into IBV1/IBV2, or -1 to keep the entry's own
};

// Board-file section "legacy", the legacy BIOS's part.
struct LegacyBiosPlan {
  bool Present;  // the interface is installed
  UINTN PathCount;
  const DevicePathPlan *Paths;
  UINTN BbsCount;
  const BbsEntryPlan *Bbs;
};

// The BBS table and the device paths are kept as they come: at most this many of each.
constexpr UINTN BbsEntryCapacity = 0xFFFF;
constexpr UINTN DevicePathCapacity = 0xFFFF;

inline constexpr Field DevicePathFields[] = {
    TextPointerField(offsetof(DevicePathPlan, Name), "the path's name"),
    BytesField(offsetof(DevicePathPlan, Bytes), offsetof(DevicePathPlan, Size), 0, 0, ~UINTN{0}, "the path's bytes"),
};
inline constexpr FieldTable DevicePathTable = TableOf(sizeof(DevicePathPlan), DevicePathFields);

inline constexpr Field BbsEntryFields[] = {
    IndexField(offsetof(BbsEntryPlan, Path), offsetof(LegacyBiosPlan, PathCount),
               "the device path whose handle goes into IBV1/IBV2, or -1"),
};
inline constexpr FieldTable BbsEntryTable = TableOf(sizeof(BbsEntryPlan), BbsEntryFields);

inline constexpr Field LegacyBiosFields[] = {
    FlagField("legacy_bios", offsetof(LegacyBiosPlan, Present), true, "the legacy BIOS interface is installed"),
    RecordsField(offsetof(LegacyBiosPlan, Paths), offsetof(LegacyBiosPlan, PathCount), DevicePathTable,
                 DevicePathCapacity, "device paths by name"),
    RecordsField(offsetof(LegacyBiosPlan, Bbs), offsetof(LegacyBiosPlan, BbsCount), BbsEntryTable, BbsEntryCapacity,
                 "the BBS table"),
};
inline constexpr FieldTable LegacyBiosTable = TableOf(sizeof(LegacyBiosPlan), LegacyBiosFields);
static_assert(WellFormed(LegacyBiosTable));

class LegacyBios {
 public:
  // Lays out the table and the paths, installs each path on a handle of its own and the interface
  // if the board has it. EFI_OUT_OF_RESOURCES when the firmware has no memory for them.
  EFI_STATUS Install(const LegacyBiosPlan &Plan);

  PlatformLegacyBiosInstance &Instance() { return Bios; }
  EFI_STATUS InstallStatus() const { return InstallResult; }
  BBS_TABLE *Table() const { return Entries; }
  UINT16 Count() const { return EntryCount; }
  // Takes entry Index out of the table, moving the later entries down; the freed last slot is zeroed.
  VOID Compact(UINT16 Index);
  const LegacyBiosPlan &Plan() const { return Board; }
  EFI_HANDLE PathHandle(UINTN Path) const { return PathHandles[Path]; }
  EFI_STATUS PathStatus(UINTN Path) const { return PathResults[Path]; }
  // The path whose handle IBV1/IBV2 of Entry hold, or -1.
  INTN PathOf(const BBS_TABLE &Entry) const;

 private:
  static EFI_STATUS EFIAPI GetBbsInfo(EFI_LEGACY_BIOS_PROTOCOL *This, UINT16 *HddCount, HDD_INFO **HddInfo,
                                      UINT16 *BbsCount, BBS_TABLE **BbsTable);
  static EFI_STATUS EFIAPI UncalledMember();

  PlatformLegacyBiosInstance Bios{};
  LegacyBiosPlan Board{};
  EFI_STATUS InstallResult = EFI_NOT_FOUND;
  BBS_TABLE *Entries = nullptr;
  UINT16 EntryCount = 0;
  EFI_HANDLE *PathHandles = nullptr;
  EFI_STATUS *PathResults = nullptr;
};

}  // namespace models
