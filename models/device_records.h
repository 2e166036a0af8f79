// The device-record provider: at each "device-records" step it installs (later: reinstalls) one
// DeviceRecordProtocolGuid record per board entry on the PCI function's handle, each naming the
// function's PCI I/O interface (or none) and holding a flag byte; from inside a notification of
// its own if the board says.
#pragma once

#include "driver/platform/device_record_protocol.h"
#include "models/board_env.h"
#include "models/field_table.h"
#include "models/records.h"

namespace models {

constexpr UINTN DeviceRecordCapacity = 16;
// The record with the provider's own bytes after it.
constexpr UINTN DeviceRecordBytes = 32;

struct DeviceRecordPlan {
  PciAddress At;
  UINT8 Flag;
  bool PciIo;          // the record names the function's PCI I/O interface
  bool NullInterface;  // installed with a null interface pointer
};

// Board-file section "devices.device_records".
struct DeviceRecordsPlan {
  UINTN Count;
  DeviceRecordPlan Records[DeviceRecordCapacity];
  bool FromNotification;
};

inline constexpr Field DeviceRecordFields[] = {
    LocationField("location", offsetof(DeviceRecordPlan, At), FieldRequired | FieldOfBoard, 0,
                  "the function the record names"),
    UnsignedField("flag", offsetof(DeviceRecordPlan, Flag), 1, 0, 0xFF, 1, "the record's DeviceFlag"),
    FlagField("pci_io", offsetof(DeviceRecordPlan, PciIo), true, "the record names the function's PCI I/O interface"),
    FlagField("null_interface", offsetof(DeviceRecordPlan, NullInterface), false,
              "installed with a null interface pointer"),
};
inline constexpr FieldTable DeviceRecordTable = TableOf(sizeof(DeviceRecordPlan), DeviceRecordFields);

inline constexpr Field DeviceRecordsFields[] = {
    ChoiceField("from", offsetof(DeviceRecordsPlan, FromNotification), InstallerNames, 0,
                "installed by the step itself, or from inside a platform notification"),
    ListField("records", offsetof(DeviceRecordsPlan, Records), offsetof(DeviceRecordsPlan, Count), DeviceRecordTable,
              DeviceRecordCapacity, "records", "installed in this order; a record installed already is reinstalled"),
};
inline constexpr FieldTable DeviceRecordsTable =
    TableOf(sizeof(DeviceRecordsPlan), DeviceRecordsFields, "the records each device-records step installs");
static_assert(WellFormed(DeviceRecordsTable));

struct DeviceRecordState {
  bool Attempted;
  bool Found;
  bool Installed;
  EFI_HANDLE Handle;
  DeviceRecord *Record;  // DeviceRecordBytes of board memory
  UINT8 Initial[DeviceRecordBytes];
  UINTN Installations;
  EFI_STATUS LastStatus;
};

class DeviceRecords {
 public:
  // Lays out each record (also for a function the machine lacks, which is never installed).
  EFI_STATUS Install(const DeviceRecordsPlan &Plan);
  // The "device-records" step.
  VOID RunStep();
  VOID InstallRecords();

  const DeviceRecordsPlan &Plan() const { return Board; }
  const DeviceRecordState &Entry(UINTN I) const { return States[I]; }
  UINT8 Flag(UINTN I) const { return States[I].Record->DeviceFlag; }
  UINT8 InitialFlag(UINTN I) const { return States[I].Initial[offsetof(DeviceRecord, DeviceFlag)]; }
  // Every byte of the record except the flag is as the provider wrote it.
  bool OtherBytesUnchanged(UINTN I) const;

 private:
  VOID FindFunction(UINTN I);

  DeviceRecordsPlan Board{};
  DeviceRecordState States[DeviceRecordCapacity]{};
};

}  // namespace models
