#include "report/pci_report.h"

namespace report {

namespace {

// PCI Local Bus 3.0, 6.2.5.1: bit 0 selects I/O space; a memory BAR's bits 2:1 give its type (0
// 32-bit, 2 64-bit) and bit 3 says prefetchable.
constexpr UINT32 BarIoSpace = 0x1;
constexpr UINT32 BarTypeMask = 0x6;
constexpr UINT32 BarType64 = 0x4;
constexpr UINT32 BarPrefetchable = 0x8;
constexpr UINT32 BarIoAddressMask = ~UINT32{0x3};
constexpr UINT32 BarMemoryAddressMask = ~UINT32{0xF};

// Fills the buffer from its end, so no reversal is needed. Value 0 with a minimum of 2 gives 00,
// and 0x100 gives 100. MinimumDigits must not exceed 16, the room before the terminator.
VOID AppendDigits(JsonWriter &J, UINT64 Value, UINTN MinimumDigits) {
  static const char Digits[] = "0123456789ABCDEF";
  char Text[17];
  UINTN N = 16;
  Text[N] = '\0';
  do {
    Text[--N] = Digits[Value & 0xF];
    Value >>= 4;
  } while (Value != 0 || 16 - N < MinimumDigits);
  J.Append(Text + N);
}

// The reports submitted for a record, as their places in "mailbox"."reports".
VOID WriteMailboxReports(JsonWriter &J, const char *Key, const ObservedMailboxReport *Reports, UINTN Count) {
  J.BeginArray(Key);
  for (UINTN I = 0; I < Count; ++I) {
    J.Number(nullptr, Reports[I].Index);
  }
  J.EndArray();
}

}  // namespace

VOID AppendLocation(JsonWriter &J, UINT64 Bus, UINT64 Device, UINT64 Function) {
  AppendDigits(J, Bus, 2);
  J.Append(":");
  AppendDigits(J, Device, 2);
  J.Append(".");
  AppendDigits(J, Function, 1);
}

VOID WriteBars(JsonWriter &J, const char *Key, const UINT32 *Bars, UINTN Count) {
  J.BeginArray(Key);
  for (UINTN I = 0; I < Count; ++I) {
    UINT32 Low = Bars[I];
    if (Low == 0) {
      continue;  // not implemented, or given no address
    }
    bool Io = (Low & BarIoSpace) != 0;
    // The type bits have this meaning only in a memory BAR; in an I/O BAR, bit 2 belongs to the
    // address.
    bool Wide = !Io && (Low & BarTypeMask) == BarType64;
    UINT64 Address = Io ? (Low & BarIoAddressMask) : (Low & BarMemoryAddressMask);
    J.BeginObject();
    J.Number("bar", I);
    J.String("space", Io ? "io" : "memory");
    if (!Io) {
      J.String("width", Wide ? "64-bit" : "32-bit");
      J.Bool("prefetchable", (Low & BarPrefetchable) != 0);
    }
    if (Wide && I + 1 < Count) {
      // The cast comes before the shift because shifting a 32-bit value by 32 is undefined. For
      // example, 0xF000000C followed by 0x1 is a prefetchable 64-bit BAR at 0x1F0000000.
      Address |= static_cast<UINT64>(Bars[I + 1]) << 32;
      ++I;  // the high half is this BAR's
    }
    J.Hex("address", Address);
    J.EndObject();
  }
  J.EndArray();
}

VOID WriteSlots(JsonWriter &J, const ObservedDevices &D) {
  J.BeginArray("slots");
  for (UINTN I = 0; I < D.SlotCount; ++I) {
    const ObservedSlot &S = D.Slots[I];
    J.BeginObject();
    J.Number("record", I);
    J.Hex("entry_tag", S.EntryTag);
    J.Number("slot_number", S.SlotNumber);
    J.BeginString("bridge", Notation::Location);
    AppendLocation(J, S.BridgeBus, S.BridgeDevice, S.BridgeFunction);
    J.EndString();
    J.Bool("bridge_present", S.BridgePresent);
    if (S.BridgePresent) {
      J.Hex("secondary_bus", S.SecondaryBus);
      J.BeginString("device", Notation::Location);
      AppendLocation(J, S.SecondaryBus, 0, 0);
      J.EndString();
      J.Bool("device_present", S.DevicePresent);
      if (S.DevicePresent) {
        J.Hex("device_vendor_id", S.DeviceVendorId);
        J.ClassCode("device_class_code", S.DeviceClassCode);
      }
    }
    if (D.SlotReportsSeen) {
      WriteMailboxReports(J, "mailbox_reports", S.Reports, S.ReportCount);
    }
    J.EndObject();
  }
  J.EndArray();
  if (D.SlotReportsSeen) {
    WriteMailboxReports(J, "mailbox_reports_for_the_whole_table", D.TableReports, D.TableReportCount);
  }
}

}  // namespace report
