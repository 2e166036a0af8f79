// The simulator's record of a boot: every service call the driver made (name, raw arguments, status)
// and every hardware access (port or address, width, direction, value), in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/platform/uefi_base.h"

namespace sim {

struct TraceRecord {
  enum class Kind { Call, IoRead, IoWrite, MemRead, MemWrite, Notify, Step };
  Kind What = Kind::Call;
  std::string Name;             // service or member name, notification function, script step
  std::vector<uint64_t> Args;   // raw arguments of a call
  EFI_STATUS Status = 0;        // status a call returned
  bool Injected = false;        // the status came from fault injection
  uint64_t Address = 0;         // port or physical address of an access
  unsigned Width = 0;           // access width in bits
  uint64_t Value = 0;           // value read or written
  std::string Detail;           // readable arguments
  std::vector<uint8_t> Data;    // bytes a call passed in (SetVariable data), copied at the call
  std::string Text;             // a name argument (a variable's), copied at the call
  EFI_GUID Guid{};              // a GUID argument, copied at the call (callers build GUIDs on their stack)
  std::string Context;          // the driver code running: "DriverEntry" or a notification function
  // What the firmware saw start the driver code running, as real firmware could tell it too:
  // "entry point", "RunHooks", or "notify NAME" for a notification of the driver's event in the
  // group NAME or registered for installations of the interface NAME (GuidName's names).
  std::string Trigger;
};

class Trace {
 public:
  size_t Add(TraceRecord Record) {
    // A call traced by a board component (a member of an interface the board provides) is made by
    // the driver code running at that moment, as a service call is.
    if (Record.What == TraceRecord::Kind::Call && Record.Context.empty() && ContextSource != nullptr) {
      Record.Context = *ContextSource;
    }
    if (Record.What == TraceRecord::Kind::Call && Record.Trigger.empty() && TriggerSource != nullptr) {
      Record.Trigger = *TriggerSource;
    }
    Records.push_back(std::move(Record));
    return Records.size() - 1;
  }
  TraceRecord &At(size_t Index) { return Records[Index]; }
  const std::vector<TraceRecord> &All() const { return Records; }
  void Clear() { Records.clear(); }

  // Calls of one service or member, in order.
  std::vector<TraceRecord> Calls(const std::string &Name) const;
  // Hardware accesses only, in order.
  std::vector<TraceRecord> Accesses() const;

 // The firmware's record of the driver code running, for calls recorded without one.
  const std::string *ContextSource = nullptr;
  // The firmware's record of what started that code, for every call.
  const std::string *TriggerSource = nullptr;

 private:
  std::vector<TraceRecord> Records;
};

std::string FormatRecord(const TraceRecord &Record);

// The trace as text, one line per record, with each PCI configuration access named by the register
// it reaches, as bus:dev.fn+reg: an access to the enhanced configuration window at EcamBase (256 MiB,
// 0 for none), the address written to port 0xCF8 and each data access at 0xCFC-0xCFF (through the
// address last written there).
std::vector<std::string> FormatTrace(const std::vector<TraceRecord> &Records, uint64_t EcamBase);

}  // namespace sim
