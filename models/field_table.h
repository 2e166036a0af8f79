// Field tables: each plan record is described once, beside its declaration, by a constexpr table
// of its fields (the board file's key, the kind of value, its range or the names of its values,
// where it lies in the record, its default and a line of description). The plan file's writer and
// reader (models/plan_file.cpp) walk these tables to relocate pointers and to check flags, names,
// ranges and counts; on the host, the board-file reader, the template writer and the JSON Schema
// generator (sim/board/field_json.h) walk the same tables. Freestanding: no library, no allocation.
#pragma once

#include "driver/platform/uefi_base.h"

namespace models {

enum class FieldKind : UINT8 {
  Flag,         // a bool: one byte of 0 or 1
  Unsigned,     // an unsigned integer of Size bytes, from Min to Max
  Status,       // an EFI_STATUS, by name; FieldErrorOnly: an error status
  Tpl,          // an EFI_TPL, by name, from Min ("application", "callback", "notify")
  Choice,       // one byte (an enum, or a bool of two names) naming Names[value]
  Location,     // a PciAddress, bus:device.function
  Chars,        // Size characters, not terminated (an ACPI signature)
  Text,         // a NUL-terminated string in Size bytes
  TextPointer,  // a pointer to a NUL-terminated string
  Bytes,        // a pointer to bytes: Size of them, or as many as the UINTN at CountOffset says
  Index,        // a signed index into the list of the enclosing record whose count lies at CountOffset; -1: none
  Record,       // a record described by Items, at Offset
  List,         // Max records of Items in the record, the UINTN at CountOffset counting those used
  Records,      // a pointer to the records of Items, as many as the UINTN at CountOffset says, at most Max
};

// Options of a field.
constexpr UINT8 FieldErrorOnly = 1u << 0;  // a status that must be an error
constexpr UINT8 FieldRequired = 1u << 1;   // the board file must give it
constexpr UINT8 FieldNullable = 1u << 2;   // a pointer that may be null although its length is not 0
constexpr UINT8 FieldDecimal = 1u << 3;    // written as a number rather than in hex
constexpr UINT8 FieldOfBoard = 1u << 4;    // a location that must name a PCI function of the board

struct FieldTable;

struct Field {
  const char *Key;  // the board file's key; null for what only the plan holds
  FieldKind Kind;
  UINTN Offset;  // where the value lies in the record
  UINTN Size;    // its bytes (an item's, for a list)
  UINT64 Min, Max;  // the range; for a list, Max is its capacity
  const char *const *Names = nullptr;  // Choice: the names by value
  UINT8 NameCount = 0;
  UINT8 Options = 0;
  UINT64 Default = 0;  // the value of a scalar that the board file leaves out
  const char *Description = "";
  const FieldTable *Items = nullptr;  // Record, List, Records
  UINTN CountOffset = 0;              // Bytes, Index, List, Records
  // A flag of the record that says whether the value is there: a pointer whose flag is clear is
  // null and a range is checked only where the flag is set. ~0: none.
  UINTN PresenceOffset = ~UINTN{0};
  const char *ItemNoun = "";  // what a list holds, in refusals ("records")
  // A location whose presence flag is clear is written as this name ("no-pci-io").
  const char *NoneName = nullptr;
};

struct FieldTable {
  UINTN Size;  // sizeof the record
  const Field *Fields;
  UINTN Count;
  const char *Description = "";
  // The board file gives the record as the value of its one keyed field, not as an object.
  bool Bare = false;
};

template <UINTN N> constexpr FieldTable TableOf(UINTN Size, const Field (&Fields)[N], const char *Description = "") {
  return {Size, Fields, N, Description};
}

template <UINTN N> constexpr FieldTable BareTableOf(UINTN Size, const Field (&Fields)[N], const char *Description) {
  return {Size, Fields, N, Description, true};
}

// Where a provider installs from (a bool): the step itself, or a notification of its own.
inline constexpr const char *InstallerNames[] = {"step", "notification"};

// A record the plan carries as it is, with nothing in it to check or relocate.
constexpr FieldTable OpaqueTable(UINTN Size, const char *Description) { return {Size, nullptr, 0, Description}; }

// The field constructors: one line of a table each.
constexpr Field FlagField(const char *Key, UINTN Offset, bool Default, const char *Description) {
  return {.Key = Key, .Kind = FieldKind::Flag, .Offset = Offset, .Size = 1, .Min = 0, .Max = 1, .Default = Default,
          .Description = Description};
}

constexpr Field UnsignedField(const char *Key, UINTN Offset, UINTN Size, UINT64 Min, UINT64 Max, UINT64 Default,
                              const char *Description, UINT8 Options = 0) {
  return {.Key = Key, .Kind = FieldKind::Unsigned, .Offset = Offset, .Size = Size, .Min = Min, .Max = Max,
          .Options = Options, .Default = Default, .Description = Description};
}

constexpr Field StatusField(const char *Key, UINTN Offset, EFI_STATUS Default, const char *Description,
                            UINT8 Options = 0) {
  return {.Key = Key, .Kind = FieldKind::Status, .Offset = Offset, .Size = sizeof(EFI_STATUS), .Min = 0,
          .Max = ~UINT64{0}, .Options = Options, .Default = Default, .Description = Description};
}

constexpr Field TplField(const char *Key, UINTN Offset, EFI_TPL Lowest, EFI_TPL Default, const char *Description) {
  return {.Key = Key, .Kind = FieldKind::Tpl, .Offset = Offset, .Size = sizeof(EFI_TPL), .Min = Lowest, .Max = 31,
          .Default = Default, .Description = Description};
}

template <UINTN N>
constexpr Field ChoiceField(const char *Key, UINTN Offset, const char *const (&Names)[N], UINT8 Default,
                            const char *Description) {
  return {.Key = Key, .Kind = FieldKind::Choice, .Offset = Offset, .Size = 1, .Min = 0, .Max = N - 1, .Names = Names,
          .NameCount = N, .Default = Default, .Description = Description};
}

// A location's default is Bus | Device << 8 | Function << 16, the three bytes as they lie.
constexpr UINT64 LocationValue(UINT8 Bus, UINT8 Device, UINT8 Function) {
  return Bus | static_cast<UINT64>(Device) << 8 | static_cast<UINT64>(Function) << 16;
}

constexpr Field LocationField(const char *Key, UINTN Offset, UINT8 Options, UINT64 Default, const char *Description) {
  return {.Key = Key, .Kind = FieldKind::Location, .Offset = Offset, .Size = 3, .Min = 0, .Max = 0xFFFFFF,
          .Options = Options, .Default = Default, .Description = Description};
}

constexpr Field TextField(const char *Key, UINTN Offset, UINTN Capacity, UINT8 Options, const char *Description) {
  return {.Key = Key, .Kind = FieldKind::Text, .Offset = Offset, .Size = Capacity, .Min = 0, .Max = 0,
          .Options = Options, .Description = Description};
}

constexpr Field CharsField(const char *Key, UINTN Offset, UINTN Size, const char *Description) {
  return {.Key = Key, .Kind = FieldKind::Chars, .Offset = Offset, .Size = Size, .Min = 0, .Max = 0,
          .Description = Description};
}

constexpr Field TextPointerField(UINTN Offset, const char *Description) {
  return {.Key = nullptr, .Kind = FieldKind::TextPointer, .Offset = Offset, .Size = 1, .Min = 0, .Max = 0,
          .Description = Description};
}

// A signed index into the list whose count lies at CountOffset of the record that holds this
// field's record; -1 names nothing.
constexpr Field IndexField(UINTN Offset, UINTN CountOffset, const char *Description) {
  return {.Key = nullptr, .Kind = FieldKind::Index, .Offset = Offset, .Size = sizeof(INTN), .Min = 0, .Max = 0,
          .Description = Description, .CountOffset = CountOffset};
}

constexpr Field ListField(const char *Key, UINTN Offset, UINTN CountOffset, const FieldTable &Items, UINTN Capacity,
                          const char *Noun, const char *Description) {
  return {.Key = Key, .Kind = FieldKind::List, .Offset = Offset, .Size = Items.Size, .Min = 0, .Max = Capacity,
          .Description = Description, .Items = &Items, .CountOffset = CountOffset, .ItemNoun = Noun};
}

constexpr Field RecordField(const char *Key, UINTN Offset, const FieldTable &Items, const char *Description) {
  return {.Key = Key, .Kind = FieldKind::Record, .Offset = Offset, .Size = Items.Size, .Min = 0, .Max = 0,
          .Description = Description, .Items = &Items};
}

// What only the plan holds: pointers into the plan's bytes and their counts.
constexpr Field BytesField(UINTN Offset, UINTN CountOffset, UINTN FixedSize, UINT8 Options, UINTN PresenceOffset,
                           const char *Description) {
  return {.Key = nullptr, .Kind = FieldKind::Bytes, .Offset = Offset, .Size = FixedSize, .Min = 0, .Max = 0,
          .Options = Options, .Description = Description, .CountOffset = CountOffset,
          .PresenceOffset = PresenceOffset};
}

constexpr Field RecordsField(UINTN Offset, UINTN CountOffset, const FieldTable &Items, UINTN Capacity,
                             const char *Description) {
  return {.Key = nullptr, .Kind = FieldKind::Records, .Offset = Offset, .Size = Items.Size, .Min = 0,
          .Max = Capacity, .Description = Description, .Items = &Items, .CountOffset = CountOffset};
}

constexpr bool SameKey(const char *A, const char *B) {
  if (A == nullptr || B == nullptr) return false;
  for (; *A != '\0' && *A == *B; ++A, ++B) {
  }
  return *A == *B;
}

// The table's field of the board-file key Key. Used in a constant expression, a key the table
// lacks fails the build.
constexpr const Field &FieldNamed(const FieldTable &Table, const char *Key) {
  for (UINTN I = 0; I < Table.Count; ++I) {
    if (SameKey(Table.Fields[I].Key, Key)) return Table.Fields[I];
  }
  __builtin_trap();
}

// Holds a value of the table's scalar kinds in a record.
inline UINT64 LoadField(const VOID *Record, const Field &F) {
  const UINT8 *At = static_cast<const UINT8 *>(Record) + F.Offset;
  UINT64 Value = 0;
  for (UINTN I = 0; I < F.Size && I < sizeof Value; ++I) Value |= static_cast<UINT64>(At[I]) << (8 * I);
  return Value;
}

inline VOID StoreField(VOID *Record, const Field &F, UINT64 Value) {
  UINT8 *At = static_cast<UINT8 *>(Record) + F.Offset;
  for (UINTN I = 0; I < F.Size && I < sizeof Value; ++I) At[I] = static_cast<UINT8>(Value >> (8 * I));
}

inline UINTN LoadCount(const VOID *Record, UINTN CountOffset) {
  UINTN Count;
  const UINT8 *At = static_cast<const UINT8 *>(Record) + CountOffset;
  for (UINTN I = 0; I < sizeof Count; ++I) reinterpret_cast<UINT8 *>(&Count)[I] = At[I];
  return Count;
}

// Gives every scalar field of the table its default (lists are left empty).
inline VOID ApplyDefaults(const FieldTable &Table, VOID *Record) {
  for (UINTN I = 0; I < Table.Count; ++I) {
    const Field &F = Table.Fields[I];
    switch (F.Kind) {
      case FieldKind::Flag:
      case FieldKind::Unsigned:
      case FieldKind::Status:
      case FieldKind::Tpl:
      case FieldKind::Choice:
      case FieldKind::Location:
        StoreField(Record, F, F.Default);
        break;
      case FieldKind::Record:
        ApplyDefaults(*F.Items, static_cast<UINT8 *>(Record) + F.Offset);
        break;
      default:
        break;
    }
  }
}

// A record of the table holding every default.
template <typename T> T Defaulted(const FieldTable &Table) {
  T Record{};
  ApplyDefaults(Table, &Record);
  return Record;
}

// The kinds held in a record's bytes as an integer.
constexpr bool IsScalar(FieldKind K) {
  return K == FieldKind::Flag || K == FieldKind::Unsigned || K == FieldKind::Status || K == FieldKind::Tpl ||
         K == FieldKind::Choice;
}

// A table is well formed when every field lies inside the record, fields do not overlap and a
// default lies in its field's range: checked at compile time for every table.
constexpr UINTN FootprintOf(const Field &F) {
  switch (F.Kind) {
    case FieldKind::List: return F.Size * F.Max;
    case FieldKind::Bytes:
    case FieldKind::Records:
    case FieldKind::TextPointer: return sizeof(VOID *);
    default: return F.Size;
  }
}

constexpr bool WellFormed(const FieldTable &Table) {
  for (UINTN I = 0; I < Table.Count; ++I) {
    const Field &F = Table.Fields[I];
    if (F.Offset + FootprintOf(F) > Table.Size) return false;
    if (IsScalar(F.Kind) && F.Kind != FieldKind::Status && (F.Default < F.Min || F.Default > F.Max)) return false;
    if (F.Kind == FieldKind::Choice && F.NameCount != F.Max + 1) return false;
    for (UINTN J = I + 1; J < Table.Count; ++J) {
      const Field &G = Table.Fields[J];
      if (F.Offset < G.Offset + FootprintOf(G) && G.Offset < F.Offset + FootprintOf(F)) return false;
    }
    bool Nested = F.Kind == FieldKind::List || F.Kind == FieldKind::Records || F.Kind == FieldKind::Record;
    if (Nested && (F.Items == nullptr || F.Items->Size != F.Size || !WellFormed(*F.Items))) return false;
  }
  return true;
}

}  // namespace models
