// The host firmware: a model of the UEFI boot and runtime services that the driver calls, with
// their true tables and calling convention. Task priority levels and notification dispatch, event
// groups, the protocol database with notify registrations, pool and pages, the configuration table,
// variables, a virtual clock, fault injection, a trace and the firmware invariants.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/platform/device_path_protocol.h"
#include "driver/platform/uefi_services.h"
#include "sim/firmware/fault_plan.h"
#include "sim/trace.h"

namespace sim {

class PhysicalMemory;

// Whose code a callback or service call belongs to.
enum class ImageOwner { Firmware, Driver };

struct Violation {
  std::string Kind;     // short tag: "fseg-store", "unmapped-access", "unloaded-call", ...
  std::string Message;  // what happened, with addresses
  bool CausedByFault = false;  // consequence of an injected fault, marked as such
  size_t StepOrdinal = 0;      // the script step running when it happened, from 1; 0 before any
};

struct EventRecord {
  uint64_t Id = 0;
  UINT32 Type = 0;
  EFI_TPL Tpl = 0;
  EFI_EVENT_NOTIFY Notify = nullptr;
  VOID *Context = nullptr;
  std::optional<EFI_GUID> Group;
  ImageOwner Owner = ImageOwner::Firmware;
  bool Pending = false;
  bool Closed = false;
  uint64_t QueuedAt = 0;
  unsigned Runs = 0;
};

struct HandleRecord {
  uint64_t Id = 0;
  std::vector<std::pair<EFI_GUID, VOID *>> Interfaces;
  bool Deleted = false;
};

struct NotifyRegistration {
  EFI_GUID Protocol{};
  EventRecord *Event = nullptr;
  uint64_t Cursor = 0;  // installation sequence number of the last interface handed out; 0 = list head
  bool Dropped = false;
};

struct PoolBlock {
  EFI_MEMORY_TYPE Type;
  UINTN Size;
  bool Freed;
};

struct PageAllocation {
  EFI_PHYSICAL_ADDRESS Base;
  UINTN Pages;
  EFI_MEMORY_TYPE Type;
};

struct StoredVariable {
  UINT32 Attributes = 0;
  std::vector<uint8_t> Data;
};

struct FirmwareProfile {
  std::string Name = "board";
  // Refuse names under EFI_GLOBAL_VARIABLE that the UEFI specification does not define, as OVMF does.
  bool GlobalVariableNamespaceRule = false;
};

class Firmware {
 public:
  Firmware(PhysicalMemory &Memory, uint64_t RamBase, uint64_t RamSize, FirmwareProfile Profile);
  ~Firmware();

  EFI_SYSTEM_TABLE *SystemTable() { return &System; }
  const FirmwareProfile &Profile() const { return ProfileSettings; }

  // --- services (the thunks in service_tables.cpp forward here) ---
  EFI_TPL RaiseTpl(EFI_TPL NewTpl);
  VOID RestoreTpl(EFI_TPL OldTpl);
  EFI_TPL CurrentTpl() const { return Tpl; }

  EFI_STATUS AllocatePages(EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType, UINTN Pages, EFI_PHYSICAL_ADDRESS *Memory);
  EFI_STATUS FreePages(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages);
  EFI_STATUS AllocatePool(EFI_MEMORY_TYPE Type, UINTN Size, VOID **Buffer);
  EFI_STATUS FreePool(VOID *Buffer);
  VOID SetMem(VOID *Buffer, UINTN Size, UINT8 Value);
  VOID CopyMem(VOID *Destination, const VOID *Source, UINTN Length);

  EFI_STATUS CreateEvent(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY Notify, VOID *Context, const EFI_GUID *Group,
                         EFI_EVENT *Event);
  EFI_STATUS SignalEvent(EFI_EVENT Event);
  EFI_STATUS CloseEvent(EFI_EVENT Event);
  // Signals an event group the way the boot manager does: a fresh member is created, signalled, closed.
  VOID SignalEventGroup(const EFI_GUID &Group);

  EFI_STATUS InstallProtocolInterface(EFI_HANDLE *Handle, const EFI_GUID &Protocol, VOID *Interface);
  EFI_STATUS ReinstallProtocolInterface(EFI_HANDLE Handle, const EFI_GUID &Protocol, VOID *Old, VOID *New);
  EFI_STATUS UninstallProtocolInterface(EFI_HANDLE Handle, const EFI_GUID &Protocol, VOID *Interface);
  EFI_STATUS HandleProtocol(EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID **Interface);
  EFI_STATUS RegisterProtocolNotify(const EFI_GUID *Protocol, EFI_EVENT Event, VOID **Registration);
  EFI_STATUS LocateHandle(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID *Protocol, VOID *SearchKey,
                          UINTN *BufferSize, EFI_HANDLE *Buffer);
  EFI_STATUS LocateProtocol(const EFI_GUID *Protocol, VOID *Registration, VOID **Interface);
  EFI_STATUS InstallConfigurationTable(const EFI_GUID *Guid, VOID *Table);
  EFI_STATUS Stall(UINTN Microseconds);
  EFI_STATUS ConnectController(EFI_HANDLE Controller, EFI_HANDLE *DriverImages, EFI_DEVICE_PATH_PROTOCOL *Remaining,
                               BOOLEAN Recursive);

  EFI_STATUS GetVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 *Attributes, UINTN *DataSize, VOID *Data);
  EFI_STATUS SetVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN DataSize, const VOID *Data);

  // --- the simulator's own view ---
  // Runs Function as code of Owner: events it creates belong to that image.
  template <typename F> auto RunAs(ImageOwner Owner, F &&Function) {
    ImageOwner Saved = Current;
    Current = Owner;
    struct Restore {
      Firmware *Self;
      ImageOwner Saved;
      ~Restore() { Self->Current = Saved; }
    } Guard{this, Saved};
    return Function();
  }
  ImageOwner CurrentImage() const { return Current; }
  // Makes Owner's code the running code and returns whose it was, for a caller that brackets a
  // call rather than a function (the board models' member calls).
  ImageOwner SwitchImage(ImageOwner Owner) {
    ImageOwner Saved = Current;
    Current = Owner;
    return Saved;
  }
  // Firmware unloads an image whose entry point failed; its code is gone from then on.
  void UnloadDriver() { DriverUnloaded = true; }
  bool DriverIsUnloaded() const { return DriverUnloaded; }

  FaultPlan Faults;
  Trace Log;
  // The driver code now running, for the trace: "DriverEntry", a notification function, or empty.
  std::string CodeContext;
  // What started the driver code running, as the firmware knows it (TraceRecord::Trigger).
  std::string CodeTrigger;
  // The trigger of a notification of the event: its group's name, or the name of the interface
  // it is registered for; "event N" when it has neither.
  std::string TriggerOf(const EventRecord &E) const;
  size_t StepOrdinal = 0;  // the script step running, from 1 (set by the simulator); 0 before any
  std::vector<Violation> Violations;
  void AddViolation(std::string Kind, std::string Message, bool CausedByFault = false);

  uint64_t VirtualMicroseconds() const { return Clock; }
  const std::map<std::pair<std::u16string, std::string>, StoredVariable> &Variables() const { return Vars; }
  void StoreVariable(const std::u16string &Name, const EFI_GUID &Guid, UINT32 Attributes, std::vector<uint8_t> Data);
  const std::vector<std::unique_ptr<EventRecord>> &Events() const { return AllEvents; }
  const std::vector<std::unique_ptr<NotifyRegistration>> &Registrations() const { return AllRegistrations; }
  std::vector<EFI_HANDLE> HandlesWith(const EFI_GUID &Protocol) const;
  uint64_t HandleId(EFI_HANDLE Handle) const;
  EventRecord *FindEvent(EFI_EVENT Event) const;
  const std::vector<PageAllocation> &PageAllocations() const { return Pages; }
  // The memory map: allocations by type, the rest of RAM as conventional memory.
  std::vector<EFI_MEMORY_DESCRIPTOR> MemoryMap() const;
  const std::map<VOID *, PoolBlock> &Pool() const { return PoolBlocks; }
  bool IsLivePool(const VOID *Address, UINTN Size) const;
  std::vector<EFI_HANDLE> ConnectedControllers;

 private:
  struct InterfaceEntry {
    EFI_GUID Protocol;
    HandleRecord *Handle;
    VOID *Interface;
    uint64_t Seq;
  };

  HandleRecord *FindHandle(EFI_HANDLE Handle) const;
  void Enqueue(EventRecord *Event);
  void Dispatch(EFI_TPL Above);
  void RunNotification(EventRecord *Event);
  void NotifyInstalled(const EFI_GUID &Protocol);
  const InterfaceEntry *NextAfter(const EFI_GUID &Protocol, uint64_t Cursor) const;
  void CheckFreedTarget(const VOID *Address, UINTN Size, const char *Service);
  void UpdateConfigurationTable();

  PhysicalMemory &Memory;
  FirmwareProfile ProfileSettings;
  EFI_SYSTEM_TABLE System{};
  EFI_BOOT_SERVICES Boot{};
  EFI_RUNTIME_SERVICES Runtime{};

  EFI_TPL Tpl = TPL_APPLICATION;
  ImageOwner Current = ImageOwner::Firmware;
  bool DriverUnloaded = false;
  uint64_t Clock = 0;
  uint64_t NextId = 1;
  uint64_t QueueCounter = 0;
  uint64_t InstallSeq = 0;

  std::vector<std::unique_ptr<EventRecord>> AllEvents;
  std::vector<std::unique_ptr<HandleRecord>> AllHandles;
  std::vector<std::unique_ptr<NotifyRegistration>> AllRegistrations;
  std::vector<InterfaceEntry> Interfaces;  // installation order, as the protocol lists hold them

  uint64_t RamBase, RamSize;
  std::vector<PageAllocation> Pages;
  std::map<VOID *, PoolBlock> PoolBlocks;
  std::vector<EFI_CONFIGURATION_TABLE> ConfigTable;
  std::map<std::pair<std::u16string, std::string>, StoredVariable> Vars;
};

// The firmware whose tables the driver is calling; set by the simulator for the length of a boot.
Firmware &ActiveFirmware();
void SetActiveFirmware(Firmware *Instance);

// Builds the boot and runtime service tables whose members forward to ActiveFirmware().
void FillServiceTables(EFI_BOOT_SERVICES &Boot, EFI_RUNTIME_SERVICES &Runtime);

}  // namespace sim
