// A streaming JSON writer that places the commas itself, for the boot report of both sides: the
// simulator writes into a string, the firmware harness onto its serial port. Freestanding: it
// needs nothing but a sink, so the same file builds into the host programs and the EFI harness.
#pragma once

#include "driver/platform/uefi_base.h"

namespace report {

// Where the text goes.
struct Sink {
  VOID (*Put)(VOID *Context, const char *Text, UINTN Length);
  VOID *Context;
};

// The notations of the report's values (report/README.md says which kind of value takes which).
enum class Notation : UINT8 { Object, Array, Null, Number, Bool, Text, Hex, ClassCode, Bytes, Location, Status, Guid };

// Told of every value written: its path (keys joined by '.', "[]" for an array's items) and its
// notation. The host checks the document against its description with it.
struct WriteWatch {
  VOID (*Written)(VOID *Context, const char *Path, Notation Kind);
  VOID *Context;
};

class JsonWriter {
 public:
  explicit JsonWriter(Sink Out, const WriteWatch *Watch = nullptr) : Out(Out), Watch(Watch) {}

  VOID BeginObject(const char *Key = nullptr);
  VOID EndObject();
  VOID BeginArray(const char *Key = nullptr);
  VOID EndArray();
  VOID String(const char *Key, const char *Value);
  VOID String16(const char *Key, const CHAR16 *Value, UINTN MaxChars);
  VOID Hex(const char *Key, UINT64 Value);  // "0x..." as a string: JSON numbers lose 64-bit precision
  VOID Number(const char *Key, UINT64 Value);
  VOID Signed(const char *Key, INT64 Value);
  VOID Bool(const char *Key, bool Value);
  VOID Null(const char *Key);                              // what is absent
  VOID ClassCode(const char *Key, UINT32 Value);           // "0x" and six digits: base, sub-class, interface
  VOID Guid(const char *Key, const EFI_GUID &Value);       // registry form
  VOID GuidName(const char *Key, const EFI_GUID &Value);   // the name the report gives it
  VOID Status(const char *Key, EFI_STATUS Value);          // EFI_... or its hex value
  VOID Bytes(const char *Key, const VOID *Data, UINTN Size);  // lowercase hex, two digits a byte

  // A string value built piece by piece: BeginString, any Append*, EndString.
  VOID BeginString(const char *Key, Notation Kind = Notation::Text);
  VOID Append(const char *Text);
  VOID AppendDecimal(UINT64 Value);
  VOID AppendHex(UINT64 Value);  // 0x and uppercase digits
  VOID AppendBytes(const VOID *Data, UINTN Size);
  VOID AppendGuidName(const EFI_GUID &Value);
  VOID AppendGuidText(const EFI_GUID &Value);
  VOID EndString();

  // Text outside the document (the markers around it on the serial port).
  VOID Raw(const char *Text);

 private:
  VOID Put(const char *Text, UINTN Length) { Out.Put(Out.Context, Text, Length); }
  VOID PutChar(char C) { Put(&C, 1); }
  VOID PutEscaped(char C);
  VOID PutHexDigits(UINT64 Value, unsigned Digits, bool Upper);
  VOID Separate(const char *Key, Notation Kind);
  VOID Enter(bool Array);
  Sink Out;
  const WriteWatch *Watch;
  UINTN Depth = 0;
  bool NeedComma[32] = {};
  // The path of the value being written, kept only while a watch is set.
  bool InArray[32] = {};
  UINTN PathEnd[32] = {};
  char Path[256] = {};
};

}  // namespace report
