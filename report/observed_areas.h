// What the driver observably did to the board's own parts, as plain records each side fills from
// its board models: the F segment and the BBS table behind the legacy services, the DSDT behind
// the ACPI support protocol. Pointers point into the side's own storage.
#pragma once

#include "driver/platform/uefi_base.h"

namespace report {

constexpr UINTN BbsEntryBytes = 69;  // one packed BBS_TABLE entry
constexpr UINTN PciBarCount = 6;     // base address registers of a type 0 header

struct ObservedRemoval {
  UINT64 Index;  // as the member received it
  EFI_STATUS Status;
  bool Injected;
  const UINT8 *Entry;  // the entry the index named when the call came, or null
};

struct ObservedBbsEntry {
  const UINT8 *Entry;    // BbsEntryBytes bytes
  const char *PathName;  // the board's device path its handle carries, or null
};

struct ObservedLegacy {
  bool Present;
  bool WindowOpenAtEnd;
  UINT64 FSegmentBase;
  UINTN FSegmentSize;
  const UINT8 *FSegmentBefore;  // the image placed before the boot, or null
  const UINT8 *FSegmentAfter;   // the segment at the end
  const ObservedRemoval *Removals;
  UINTN RemovalCount;
  const ObservedBbsEntry *Bbs;  // the table at the end
  UINTN BbsCount;
  bool Pam0Seen;  // whether the side sees the legacy-region register's writes
  const UINT8 *Pam0Writes;  // the values that took effect
  UINTN Pam0WriteCount;
};

struct ObservedAcpi {
  bool Present;
  const char *Signatures;  // four characters for each table the support protocol serves
  UINTN TableCount;
  const UINT8 *DsdtBefore;  // null when the board has none
  const UINT8 *DsdtAfter;
  UINTN DsdtLength;
};

struct ObservedLan {
  bool Present;
  UINT16 VendorId;
  UINT32 ClassCode;
  UINT8 CommandAtStart;  // as the driver finds it
  UINT8 CommandAtEnd;
  UINT8 StationAddress[6];  // what the controller holds
  bool CommandWritesSeen;   // whether the side sees the command register's writes
  const UINT8 *CommandWrites;
  UINTN CommandWriteCount;
  bool BarsSeen;
  UINT32 Bars[PciBarCount];  // configuration registers 0x10-0x24 at the end of the boot
};

struct ObservedTokenAccess {
  bool Write;
  UINT64 Token;
  bool KnownNamespace;
  UINT64 Size;  // as passed (a write) or as given on entry (a read)
  const UINT8 *Value;
  UINTN ValueLength;
  EFI_STATUS Status;
};

struct ObservedTokenValue {
  UINT64 Token;
  const UINT8 *Value;
  UINTN Length;
};

struct ObservedTokens {
  bool Present;
  const ObservedTokenAccess *Accesses;
  UINTN AccessCount;
  const ObservedTokenValue *Values;  // the store at the end of the boot
  UINTN ValueCount;
};

struct ObservedServiceCall {
  const UINT8 *Request;  // null for a NULL request
  UINTN RequestLength;
  bool Flag;
  EFI_STATUS Status;
};

struct ObservedServices {
  bool Present;
  const ObservedServiceCall *Calls;
  UINTN CallCount;
};

struct ObservedLocation {
  bool Pci;  // false: the handle is no PCI function of the machine
  UINT8 Bus, Device, Function;
};

struct ObservedConnect {
  ObservedLocation Controller;
  bool Recursive;
  EFI_STATUS Status;
};

struct ObservedGroupMember {
  EFI_TPL Tpl;
  const char *const *RanDuring;  // the script step of each run
  UINTN Runs;
};

struct ObservedHandleQuery {
  UINT64 Mode;
  UINT64 Type;
  EFI_STATUS Status;
};

struct ObservedDeviceRecord {
  ObservedLocation At;
  UINT64 FlagBefore;
  UINT64 FlagAfter;
  UINTN Installations;
  bool OtherBytesUnchanged;
};

// One report the driver submitted to the board controller: the register writes it made for it,
// the submission (register 0 <- 0x57) last.
struct ObservedMailboxReport {
  UINTN Index;  // its place among the reports decoded from the port bytes ("mailbox"."reports")
};

// One record of the board's slot table, the bridge it names and the function behind that bridge,
// as the machine holds them at the end of the boot.
struct ObservedSlot {
  UINT64 EntryTag;
  UINT8 SlotNumber;
  UINT8 BridgeBus, BridgeDevice, BridgeFunction;  // the record's bytes
  bool BridgePresent;   // a function answers at that location
  UINT8 SecondaryBus;   // its configuration register 0x19
  bool DevicePresent;   // a function answers at 0.0 of the secondary bus
  UINT16 DeviceVendorId;
  UINT32 DeviceClassCode;
  const ObservedMailboxReport *Reports;  // submitted for this record, when the side tells it
  UINTN ReportCount;
};

struct ObservedDevices {
  bool Present;
  bool MailboxSeen;  // whether the side sees the mailbox ports' bytes
  const UINT8 *IndexPortBytes;
  UINTN IndexPortCount;
  const UINT8 *DataPortBytes;
  UINTN DataPortCount;
  const ObservedConnect *Connects;
  UINTN ConnectCount;
  const ObservedGroupMember *Members;
  UINTN MemberCount;
  const ObservedHandleQuery *Queries;
  UINTN QueryCount;
  const ObservedDeviceRecord *Records;
  UINTN RecordCount;
  bool SlotsSeen;  // the board installs a slot table
  const ObservedSlot *Slots;
  UINTN SlotCount;
  bool SlotReportsSeen;  // whether the side tells which record each mailbox report was for
  const ObservedMailboxReport *TableReports;  // submitted for the table as a whole (the summary)
  UINTN TableReportCount;
};

struct ObservedAreas {
  ObservedLegacy Legacy;
  ObservedAcpi Acpi;
  ObservedLan Lan;
  ObservedTokens Tokens;
  ObservedServices Services;
  ObservedDevices Devices;
};

}  // namespace report
