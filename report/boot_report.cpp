#include "report/boot_report.h"

#include "driver/platform/setup_variable.h"
#include "report/area_report.h"
#include "report/members.h"
#include "report/names.h"

namespace report {

namespace {

constexpr UINT64 PageSize = 4096;

// Both strings must be non-null. The loop stops at the first difference or at the end of A, and
// the last comparison is true only if both ended there: "Setup" against "SetupX" compares the
// terminator with 'X' and fails.
bool Named(const char *A, const char *B) {
  while (*A != '\0' && *A == *B) {
    ++A;
    ++B;
  }
  return *A == *B;
}

bool IsCreation(const ObservedCall &C) {
  return (C.Member == MemberId::CreateEvent || C.Member == MemberId::CreateEventEx) && C.HasStatus &&
         C.Status == EFI_SUCCESS && !C.Injected;
}

// The driver event a handle named when call Before was made: the latest creation that returned
// it (firmware hands a closed event's memory to the next event created), or -1.
INT64 EventIndex(const ObservedBoot &B, UINTN Before, UINT64 Handle) {
  // If creations 0, 1 and 2 returned handles 0x100, 0x200 and 0x100, a call made after the third
  // resolves 0x100 to 2, while a call made between the second and the third resolves it to 0. That
  // is why the scan stops at Before and keeps the last match, not the first.
  INT64 Found = -1;
  INT64 Created = 0;
  for (UINTN I = 0; I < Before && I < B.CallCount; ++I) {
    if (IsCreation(B.Calls[I])) {
      if (B.Calls[I].Out == Handle && Handle != 0) {
        Found = Created;
      }
      ++Created;
    }
  }
  return Found;
}

// "step_index": which entry of "script" was running (repeated steps share a name, not an index);
// left out where the side does not know it.
VOID WriteStepIndex(JsonWriter &J, UINTN StepOrdinal) {
  // Ordinals count from 1 and indexes from 0, so ordinal 3 becomes index 2. The test also keeps 0
  // from wrapping to a huge number.
  if (StepOrdinal != 0) {
    J.Number("step_index", StepOrdinal - 1);
  }
}

// One "Name=value" field, built in place.
class Field {
 public:
  // Opens the string that the destructor closes. An unnamed Field lives until the end of its
  // statement, so a chained line writes one complete string. A named Field keeps the string open
  // until its scope ends, and nothing else may be written to the writer in between.
  Field(JsonWriter &J, const char *Name) : J(J) {
    J.BeginString(nullptr);
    if (Name != nullptr) {
      J.Append(Name);
      J.Append("=");
    }
  }
  ~Field() { J.EndString(); }
  Field &Text(const char *T) {
    J.Append(T);
    return *this;
  }
  Field &Decimal(UINT64 V) {
    J.AppendDecimal(V);
    return *this;
  }
  Field &Hex(UINT64 V) {
    J.AppendHex(V);
    return *this;
  }
  // Prints no address, so the text stays the same when memory is laid out differently.
  Field &Pointer(UINT64 V) { return Text(V == 0 ? "null" : "ptr"); }
  Field &Flag(UINT64 V) { return Text(V != 0 ? "TRUE" : "FALSE"); }
  Field &Guid(const ObservedCall &C) {
    if (C.HasGuid) {
      J.AppendGuidName(C.Guid);
    } else {
      J.Append("NULL");
    }
    return *this;
  }

 private:
  // Held by reference: the writer must outlive the Field, whose destructor still uses it.
  JsonWriter &J;
};

VOID EventField(JsonWriter &J, const char *Label, const ObservedBoot &B, UINTN Index, UINT64 Handle) {
  INT64 E = EventIndex(B, Index, Handle);
  Field F(J, Label);
  if (E >= 0) {
    F.Text("event ").Decimal(static_cast<UINT64>(E));
  } else {
    F.Pointer(Handle);
  }
}

// The address counts only if the page was allocated; without that test an unset address could
// match an argument.
bool IsNvsAddress(const ObservedBoot &B, UINT64 Address) { return B.Nvs.Allocated && Address == B.Nvs.Address; }

// Variable data: the NVS page's address, when that is what it holds, by name.
VOID DataField(JsonWriter &J, const char *Label, const ObservedBoot &B, const ObservedCall &C) {
  if (C.DataLength == 8 && B.Nvs.Allocated) {
    UINT64 V = 0;
    for (UINTN I = 0; I < 8; ++I) {
      V |= static_cast<UINT64>(C.Data[I]) << (8 * I);
    }
    if (V == B.Nvs.Address) {
      Field(J, Label).Text("nvs page address");
      return;
    }
  }
  J.BeginString(nullptr);
  J.Append(Label);
  J.Append("=");
  J.AppendBytes(C.Data, C.DataLength);
  J.EndString();
}

const char *CallName(const ObservedCall &C) {
  return C.Member < MemberId::Count ? MemberName(C.Member) : "(unknown member)";
}

// The GUID/interface pairs of an installation: the first GUID by name (the one copied at the call),
// the others by position; each interface as the record at Handle, null or a pointer.
VOID InterfacePairsField(JsonWriter &J, const ObservedCall &C) {
  const UINT64 *A = C.Args;
  UINTN Pairs = C.ArgCount > 1 ? (C.ArgCount - 1) / 2 : 0;
  for (UINTN P = 0; P < Pairs && 2 + 2 * P < sizeof C.Args / sizeof C.Args[0]; ++P) {
    J.BeginString(nullptr);
    if (P == 0 && C.HasGuid) {
      J.AppendGuidName(C.Guid);
    } else {
      J.Append("guid ");
      J.AppendDecimal(P);
    }
    UINT64 Interface = A[2 + 2 * P];
    J.Append(Interface == A[0] ? "=record at Handle" : Interface == 0 ? "=null" : "=ptr");
    J.EndString();
  }
}

// One field of call Index, as its member's row describes it.
VOID WriteCallField(JsonWriter &J, const ObservedBoot &B, UINTN Index, const CallField &F) {
  const ObservedCall &C = B.Calls[Index];
  UINT64 A = F.Arg < sizeof C.Args / sizeof C.Args[0] ? C.Args[F.Arg] : 0;
  switch (F.Kind) {
    case FieldKind::None:
      return;
    case FieldKind::Pointer:
      Field(J, F.Label).Pointer(A);
      return;
    case FieldKind::Decimal:
      Field(J, F.Label).Decimal(A);
      return;
    case FieldKind::Hex:
      Field(J, F.Label).Hex(A);
      return;
    case FieldKind::Flag:
      Field(J, F.Label).Flag(A);
      return;
    case FieldKind::InDecimal:
      Field(J, F.Label).Decimal(C.In);
      return;
    case FieldKind::InHex:
      Field(J, F.Label).Hex(C.In);
      return;
    case FieldKind::Guid:
      Field(J, F.Label).Guid(C);
      return;
    case FieldKind::GuidIfCopied:
      if (C.HasGuid) {
        Field(J, F.Label).Guid(C);
      }
      return;
    case FieldKind::GroupGuid: {
      Field G(J, F.Label);
      if (A != 0) {
        G.Guid(C);
      } else {
        G.Text("NULL");
      }
      return;
    }
    case FieldKind::VariableName:
      Field(J, F.Label).Text("\"").Text(C.Name != nullptr ? C.Name : "").Text("\"");
      return;
    case FieldKind::VariableData:
      DataField(J, F.Label, B, C);
      return;
    case FieldKind::BytesIfCopied:
      if (C.DataLength != 0) {
        J.BeginString(nullptr);
        J.Append(F.Label);
        J.Append("=");
        J.AppendBytes(C.Data, C.DataLength);
        J.EndString();
      }
      return;
    case FieldKind::Function:
      Field(J, F.Label).Text(A != 0 ? "driver function" : "null");
      return;
    case FieldKind::Event:
      EventField(J, F.Label, B, Index, A);
      return;
    case FieldKind::BufferOrNvsPage:
      Field(J, F.Label).Text(IsNvsAddress(B, A) ? "nvs page" : A == 0 ? "null" : "ptr");
      return;
    case FieldKind::InterfacePairs:
      InterfacePairsField(J, C);
      return;
  }
}

VOID WriteCall(JsonWriter &J, const ObservedBoot &B, UINTN Index) {
  const ObservedCall &C = B.Calls[Index];
  J.BeginObject();
  J.String("name", CallName(C));
  J.BeginArray("fields");
  WriteCallFields(J, B, Index);
  J.EndArray();
  Returns Result = C.Member < MemberId::Count ? MemberOf(C.Member).Result : Returns::Status;
  if (Result == Returns::Value) {
    J.Hex("value", C.Out);
  } else if (C.HasStatus) {
    J.Status("status", C.Status);
  }
  if (C.Injected) {
    J.Bool("injected", true);
  }
  J.String("during_step", C.Step != nullptr ? C.Step : "");
  WriteStepIndex(J, C.StepOrdinal);
  J.BeginString("context");
  switch (C.Context) {
    case CodeContext::Entry:
      J.Append("entry point");
      break;
    case CodeContext::RunHooks:
      J.Append("RunHooks");
      break;
    case CodeContext::Notification:
      J.Append("notification of event ");
      J.AppendDecimal(C.ContextEvent);
      break;
    case CodeContext::None:
      J.Append("none");
      break;
  }
  J.EndString();
  if (B.WithRawArguments) {
    J.BeginObject("raw");
    J.BeginArray("args");
    for (UINTN A = 0; A < C.ArgCount && A < sizeof C.Args / sizeof C.Args[0]; ++A) {
      J.Hex(nullptr, C.Args[A]);
    }
    J.EndArray();
    J.Hex("in", C.In);
    J.Hex("out", C.Out);
    J.EndObject();
  }
  J.EndObject();
}

VOID WriteCalls(JsonWriter &J, const ObservedBoot &B) {
  J.BeginArray("calls");
  for (UINTN I = 0; I < B.CallCount; ++I) {
    WriteCall(J, B, I);
  }
  J.EndArray();
}

VOID WriteVariablesWritten(JsonWriter &J, const ObservedBoot &B) {
  J.BeginArray("variables_written");
  for (UINTN I = 0; I < B.CallCount; ++I) {
    const ObservedCall &C = B.Calls[I];
    if (C.Member != MemberId::SetVariable) {
      continue;
    }
    J.BeginObject();
    J.String("name", C.Name != nullptr ? C.Name : "");
    if (C.HasGuid) {
      J.Guid("guid", C.Guid);
      J.GuidName("guid_name", C.Guid);
    }
    J.Hex("attributes", C.Args[2]);
    J.Number("size", C.Args[3]);
    J.Bytes("data", C.Data, C.DataLength);
    J.Status("status", C.Status);
    J.Bool("injected", C.Injected);
    J.EndObject();
  }
  J.EndArray();
}

VOID WriteVariables(JsonWriter &J, const ObservedBoot &B) {
  J.BeginArray("variables");
  for (UINTN I = 0; I < B.VariableCount; ++I) {
    const ObservedVariable &V = B.Variables[I];
    J.BeginObject();
    J.String("name", V.Name);
    J.Guid("guid", V.Guid);
    J.GuidName("guid_name", V.Guid);
    J.Status("status", V.Status);
    if (V.Status == EFI_SUCCESS) {
      J.Hex("attributes", V.Attributes);
      J.Number("size", V.Size);
      J.Bytes("data", V.Data, V.Size);
    }
    J.EndObject();
  }
  J.EndArray();
}

// "Setup" against the record the board stored: the bytes the boot changed. Where the record now
// holds the controller's station address, which differs between machines, the address is one change
// as a whole, so both machines' runs cover the same bytes.
VOID WriteSetupChanges(JsonWriter &J, const ObservedBoot &B) {
  if (B.SetupBefore == nullptr) {
    return;
  }
  for (UINTN I = 0; I < B.VariableCount; ++I) {
    const ObservedVariable &V = B.Variables[I];
    // The sizes must be equal because WriteByteChanges reads the same length from both buffers. If
    // no variable passes these tests, the key is left out.
    if (Named(V.Name, "Setup") && GuidEquals(V.Guid, SetupVariableGuid) && V.Status == EFI_SUCCESS &&
        V.Size == B.SetupBeforeSize) {
      INT64 StationAt = StationAddressIn(V, B.StationAddress);
      // An address found at offset 32 makes bytes 32 to 37 one field. When it is not found, the
      // offset 0 is a mere filler: the count passed below is then 0, so the field is not looked
      // at.
      WholeField Station = {StationAt < 0 ? 0 : static_cast<UINTN>(StationAt), 6};
      WriteByteChanges(J, "setup_changes", 0, B.SetupBefore, V.Data, V.Size, ~UINTN{0}, &Station,
                       StationAt < 0 ? 0 : 1);
      return;
    }
  }
}

VOID MapType(JsonWriter &J, const char *Key, INT64 Type) {
  // A negative type is tested before the cast, which would turn it into a huge number. A type that
  // has no name is also written as "none".
  const char *Name = Type < 0 ? nullptr : MemoryTypeName(static_cast<UINT64>(Type));
  J.String(Key, Name != nullptr ? Name : "none");
}

VOID WriteNvsPage(JsonWriter &J, const ObservedBoot &B) {
  const ObservedNvsPage &P = B.Nvs;
  J.BeginObject("nvs_page");
  J.Bool("allocated", P.Allocated);
  if (P.Allocated) {
    // Counts the zero bytes at the start of the first page, up to the first other byte: 4096 means
    // the whole page is zero, 16 that byte 16 is the first one set. Bytes must hold a full page,
    // even if several were allocated.
    UINTN Cleared = 0;
    while (Cleared < PageSize && P.Bytes[Cleared] == 0) {
      ++Cleared;
    }
    J.Hex("address", P.Address);
    J.Number("pages", P.Pages);
    MapType(J, "memory_map_type", P.MapType);
    // Compares the end of the range, one past its last byte, hence "<=": one page at 0xFFFFF000
    // ends exactly at 4 GiB and still counts as below.
    J.Bool("below_4gib", P.Address + P.Pages * PageSize <= 0x100000000ull);
    J.Bool("page_aligned", P.Address % PageSize == 0);
    J.Bytes("first_bytes", P.Bytes, 16);
    J.Number("cleared_bytes", Cleared);
  }
  J.EndObject();
}

VOID WriteEvents(JsonWriter &J, const ObservedBoot &B) {
  J.BeginArray("events");
  for (UINTN I = 0; I < B.EventCount; ++I) {
    const ObservedEvent &E = B.Events[I];
    J.BeginObject();
    // The index is the position in B.Events, the number by which the notifications and calls refer
    // to an event.
    J.Number("index", I);
    J.Hex("type", E.Type);
    J.Number("tpl", E.Tpl);
    J.String("notify", E.HasNotify ? "driver function" : "null");
    if (E.NotifyName != nullptr) {
      J.String("function", E.NotifyName);
    }
    if (E.HasGroup) {
      J.GuidName("group", E.Group);
    }
    J.BeginArray("protocol_notify");
    // WatchCount can exceed what was stored, so the loop also stops at the capacity of Watches.
    for (UINTN W = 0; W < E.WatchCount && W < ObservedWatchCapacity; ++W) {
      J.GuidName(nullptr, E.Watches[W]);
    }
    J.EndArray();
    J.Bool("closed", E.Closed);
    J.Number("runs", E.Runs);
    J.EndObject();
  }
  J.EndArray();
  J.BeginArray("notifications");
  for (UINTN I = 0; I < B.NotificationCount; ++I) {
    const ObservedNotification &N = B.Notifications[I];
    J.BeginObject();
    J.Number("event", N.Event);
    J.Number("tpl", N.Tpl);
    J.String("during_step", N.Step != nullptr ? N.Step : "");
    WriteStepIndex(J, N.StepOrdinal);
    if (N.Function != nullptr) {
      J.String("function", N.Function);
    }
    J.EndObject();
  }
  J.EndArray();
}

VOID WriteConfigurationTable(JsonWriter &J, const ObservedBoot &B) {
  J.BeginArray("configuration_table");
  for (UINTN I = 0; I < B.TableCount; ++I) {
    const ObservedTable &T = B.Tables[I];
    J.BeginObject();
    J.Guid("guid", T.Guid);
    J.GuidName("guid_name", T.Guid);
    // Both optional keys are left out when the record lacks them: a null pointer for the first
    // bytes, a negative number for the memory type.
    if (T.First16 != nullptr) {
      J.Bytes("table_first_16_bytes", T.First16, 16);
    }
    if (T.MapType >= 0) {
      MapType(J, "memory_map_type", T.MapType);
    }
    J.EndObject();
  }
  J.EndArray();
}

// Whether the board's fault was injected into a call: the Call-th call of its service (or any).
bool Fired(const ObservedBoot &B, const ObservedFault &F) {
  UINTN Seen = 0;
  for (UINTN I = 0; I < B.CallCount; ++I) {
    const ObservedCall &C = B.Calls[I];
    if (C.Member != F.Member) {
      continue;
    }
    ++Seen;
    if (C.Injected && (F.Call == 0 || F.Call == Seen)) {
      return true;
    }
  }
  return false;
}

}  // namespace

// What a porter reads first: how the entry ended, whether an invariant broke, which faults the
// board injected and whether each fired.
VOID WriteVerdict(JsonWriter &J, const ObservedBoot &B) {
  J.BeginObject("verdict");
  J.BeginString("entry");
  if (B.EntryRan) {
    const char *Name = StatusName(B.EntryStatus);
    if (Name != nullptr) {
      J.Append(Name);
    } else {
      J.AppendHex(B.EntryStatus);
    }
  } else {
    J.Append("not run");
  }
  J.EndString();
  J.Bool("unloaded", B.Unloaded);
  UINTN FromFaults = 0;
  for (UINTN I = 0; I < B.ViolationCount; ++I) {
    FromFaults += B.Violations[I].CausedByFault ? 1 : 0;
  }
  J.Number("violations", B.ViolationCount - FromFaults);
  J.Number("violations_caused_by_faults", FromFaults);
  J.BeginArray("faults");
  for (UINTN I = 0; I < B.FaultCount; ++I) {
    const ObservedFault &F = B.Faults[I];
    J.BeginObject();
    J.String("service", F.Member < MemberId::Count ? MemberName(F.Member) : "");
    J.Number("call", F.Call);
    J.Status("status", F.Status);
    J.Bool("fired", Fired(B, F));
    J.EndObject();
  }
  J.EndArray();
  J.EndObject();
}

VOID WriteCallFields(JsonWriter &J, const ObservedBoot &B, UINTN Index) {
  const ObservedCall &C = B.Calls[Index];
  UINTN Count = C.Member < MemberId::Count ? FieldCountOf(MemberOf(C.Member)) : 0;
  if (Count == 0) {
    Field(J, nullptr).Text("(not decoded)");
    return;
  }
  for (UINTN I = 0; I < Count; ++I) {
    WriteCallField(J, B, Index, MemberOf(C.Member).Fields[I]);
  }
}

VOID WriteBootReport(JsonWriter &J, const ObservedBoot &B, bool WithVerdict) {
  if (WithVerdict) {
    WriteVerdict(J, B);
  }
  J.BeginArray("script");
  for (UINTN I = 0; I < B.StepCount; ++I) {
    J.String(nullptr, B.Steps[I]);
  }
  J.EndArray();
  J.BeginObject("hook_interface");
  J.Bool("installed", B.Hook.Installed);
  if (B.Hook.Installed) {
    J.Number("handles", B.Hook.Handles);
    J.Bool("handle_matches", B.Hook.HandleMatches);
  }
  J.EndObject();
  WriteNvsPage(J, B);
  WriteVariablesWritten(J, B);
  WriteVariables(J, B);
  WriteSetupChanges(J, B);
  WriteEvents(J, B);
  WriteConfigurationTable(J, B);
  WriteCalls(J, B);
  J.BeginArray("violations");
  for (UINTN I = 0; I < B.ViolationCount; ++I) {
    const ObservedViolation &V = B.Violations[I];
    J.BeginObject();
    J.String("kind", V.Kind);
    J.String("message", V.Message);
    J.Bool("caused_by_injected_fault", V.CausedByFault);
    WriteStepIndex(J, V.StepOrdinal);
    J.EndObject();
  }
  J.EndArray();
}

}  // namespace report
