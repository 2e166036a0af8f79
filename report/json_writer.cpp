#include "report/json_writer.h"

#include "driver/platform/guid_text.h"
#include "report/names.h"

namespace report {

namespace {

UINTN Length(const char *Text) {
  UINTN N = 0;
  while (Text[N] != '\0') {
    ++N;
  }
  return N;
}

}  // namespace

VOID JsonWriter::Raw(const char *Text) { Put(Text, Length(Text)); }

// Writes exactly Digits digits, highest first, so leading zeros stay and higher bits of Value are
// dropped: 0xA with Digits 2 gives 0A.
VOID JsonWriter::PutHexDigits(UINT64 Value, unsigned Digits, bool Upper) {
  const char *HexDigits = Upper ? "0123456789ABCDEF" : "0123456789abcdef";
  for (unsigned I = Digits; I-- > 0;) {
    PutChar(HexDigits[(Value >> (4 * I)) & 0xF]);
  }
}

VOID JsonWriter::PutEscaped(char C) {
  if (C == '"' || C == '\\') {
    PutChar('\\');
    PutChar(C);
  } else if (static_cast<unsigned char>(C) < 0x20 || static_cast<unsigned char>(C) > 0x7E) {
    Raw("\\u00");
    PutHexDigits(static_cast<unsigned char>(C), 2, true);
  } else {
    PutChar(C);
  }
}

VOID JsonWriter::Separate(const char *Key, Notation Kind) {
  if (Watch != nullptr && Depth < sizeof PathEnd / sizeof PathEnd[0]) {
    // The value's path: its container's, then "[]" or ".key".
    UINTN End = PathEnd[Depth];
    auto Add = [&](const char *T) {
      for (; *T != '\0' && End + 1 < sizeof Path; ++T) {
        Path[End++] = *T;
      }
    };
    if (InArray[Depth]) {
      Add("[]");
    } else if (Key != nullptr) {
      if (End != 0) {
        Add(".");
      }
      Add(Key);
    }
    Path[End] = '\0';
    if (Depth + 1 < sizeof PathEnd / sizeof PathEnd[0]) {
      PathEnd[Depth + 1] = End;
    }
    Watch->Written(Watch->Context, Path, Kind);
  }
  if (Depth > 0 && NeedComma[Depth]) {
    PutChar(',');
  }
  if (Depth > 0) {
    NeedComma[Depth] = true;
  }
  PutChar('\n');
  if (Key != nullptr) {
    PutChar('"');
    Raw(Key);
    Raw("\":");
  }
}

VOID JsonWriter::Enter(bool Array) {
  if (Depth + 1 < sizeof NeedComma) {
    NeedComma[++Depth] = false;
    InArray[Depth] = Array;
  }
}

VOID JsonWriter::BeginObject(const char *Key) {
  // The document itself is the root object: it has no path of its own.
  if (Depth == 0 && Key == nullptr) {
    PutChar('\n');
    PutChar('{');
    Enter(false);
    return;
  }
  Separate(Key, Notation::Object);
  PutChar('{');
  Enter(false);
}

VOID JsonWriter::EndObject() {
  --Depth;
  PutChar('}');
}

VOID JsonWriter::BeginArray(const char *Key) {
  Separate(Key, Notation::Array);
  PutChar('[');
  Enter(true);
}

VOID JsonWriter::EndArray() {
  --Depth;
  PutChar(']');
}

VOID JsonWriter::BeginString(const char *Key, Notation Kind) {
  Separate(Key, Kind);
  PutChar('"');
}

VOID JsonWriter::Append(const char *Text) {
  for (; *Text != '\0'; ++Text) {
    PutEscaped(*Text);
  }
}

VOID JsonWriter::AppendDecimal(UINT64 Value) {
  // The largest UINT64 has 20 decimal digits, so the buffer suffices. Digits are gathered lowest
  // first and written backwards; the do loop makes 0 print as one digit.
  char Digits[21];
  unsigned N = 0;
  do {
    Digits[N++] = static_cast<char>('0' + Value % 10);
    Value /= 10;
  } while (Value != 0);
  while (N > 0) {
    PutChar(Digits[--N]);
  }
}

VOID JsonWriter::AppendHex(UINT64 Value) {
  Raw("0x");
  unsigned Digits = 1;
  // Counts the digits needed: 0x1F4 stops at 3, and 0 keeps 1. Testing Digits < 16 first prevents
  // a shift by 64, which is undefined.
  while (Digits < 16 && (Value >> (4 * Digits)) != 0) {
    ++Digits;
  }
  PutHexDigits(Value, Digits, true);
}

VOID JsonWriter::AppendBytes(const VOID *Data, UINTN Size) {
  const auto *B = static_cast<const UINT8 *>(Data);
  for (UINTN I = 0; I < Size; ++I) {
    PutHexDigits(B[I], 2, false);
  }
}

VOID JsonWriter::AppendGuidName(const EFI_GUID &G) {
  // The qualification is needed because the member GuidName hides the free function of that name.
  if (const char *Name = report::GuidName(G)) {
    Append(Name);
  } else {
    AppendGuidText(G);
  }
}

VOID JsonWriter::AppendGuidText(const EFI_GUID &G) {
  CHAR8 Text[GuidTextLength + 1] = {};
  FormatGuidText(G, Text);
  Raw(Text);
}

VOID JsonWriter::EndString() { PutChar('"'); }

VOID JsonWriter::String(const char *Key, const char *Value) {
  BeginString(Key);
  Append(Value);
  EndString();
}

VOID JsonWriter::String16(const char *Key, const CHAR16 *Value, UINTN MaxChars) {
  BeginString(Key);
  // MaxChars is tested before the read, so a name without a terminator is not read past its
  // buffer. Units from 0x80 up become a question mark.
  for (UINTN I = 0; I < MaxChars && Value[I] != 0; ++I) {
    PutEscaped(Value[I] < 0x80 ? static_cast<char>(Value[I]) : '?');
  }
  EndString();
}

VOID JsonWriter::Null(const char *Key) {
  Separate(Key, Notation::Null);
  Raw("null");
}

VOID JsonWriter::ClassCode(const char *Key, UINT32 Value) {
  BeginString(Key, Notation::ClassCode);
  Raw("0x");
  PutHexDigits(Value & 0xFFFFFF, 6, true);
  EndString();
}

VOID JsonWriter::Hex(const char *Key, UINT64 Value) {
  BeginString(Key, Notation::Hex);
  AppendHex(Value);
  EndString();
}

VOID JsonWriter::Number(const char *Key, UINT64 Value) {
  Separate(Key, Notation::Number);
  AppendDecimal(Value);
}

VOID JsonWriter::Signed(const char *Key, INT64 Value) {
  Separate(Key, Notation::Number);
  if (Value < 0) {
    PutChar('-');
    AppendDecimal(static_cast<UINT64>(-(Value + 1)) + 1);
  } else {
    AppendDecimal(static_cast<UINT64>(Value));
  }
}

VOID JsonWriter::Bool(const char *Key, bool Value) {
  Separate(Key, Notation::Bool);
  Raw(Value ? "true" : "false");
}

VOID JsonWriter::Guid(const char *Key, const EFI_GUID &G) {
  BeginString(Key, Notation::Guid);
  AppendGuidText(G);
  EndString();
}

VOID JsonWriter::GuidName(const char *Key, const EFI_GUID &G) {
  BeginString(Key);
  AppendGuidName(G);
  EndString();
}

VOID JsonWriter::Status(const char *Key, EFI_STATUS Value) {
  BeginString(Key, Notation::Status);
  if (const char *Name = StatusName(Value)) {
    Append(Name);
  } else {
    AppendHex(Value);
  }
  EndString();
}

VOID JsonWriter::Bytes(const char *Key, const VOID *Data, UINTN Size) {
  BeginString(Key, Notation::Bytes);
  AppendBytes(Data, Size);
  EndString();
}

}  // namespace report
