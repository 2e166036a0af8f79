// COM1 output and the JSON writer of the report.
#include "qemu/harness/serial_writer.h"

#include "qemu/harness/port_io.h"

namespace harness {

// 16550 UART (COM1): transmit holding register and line status register with its THR-empty bit.
constexpr UINT16 Com1Data = 0x3F8;
constexpr UINT16 Com1LineStatus = 0x3FD;
constexpr UINT8 Com1LineStatusThrEmpty = 1u << 5;

static VOID SerialPut(char C) {
  // Bounded wait: QEMU's UART is always ready, a missing one must not hang the run.
  for (UINTN Spin = 0; Spin < 100000 && (InByte(Com1LineStatus) & Com1LineStatusThrEmpty) == 0; ++Spin) {
  }
  OutByte(Com1Data, static_cast<UINT8>(C));
}

void SerialWrite(const char *Text) {
  for (; *Text != '\0'; ++Text) {
    SerialPut(*Text);
  }
}

static VOID PutHexDigits(UINT64 Value, unsigned Digits) {
  static const char HexDigits[] = "0123456789ABCDEF";
  for (unsigned I = Digits; I-- > 0;) {
    SerialPut(HexDigits[(Value >> (4 * I)) & 0xF]);
  }
}

static VOID PutEscaped(char C) {
  if (C == '"' || C == '\\') {
    SerialPut('\\');
    SerialPut(C);
  } else if (static_cast<unsigned char>(C) < 0x20 || static_cast<unsigned char>(C) > 0x7E) {
    SerialWrite("\\u00");
    PutHexDigits(static_cast<unsigned char>(C), 2);
  } else {
    SerialPut(C);
  }
}

VOID JsonWriter::Separate(const char *Key) {
  if (Depth > 0 && NeedComma[Depth]) {
    SerialPut(',');
  }
  if (Depth > 0) {
    NeedComma[Depth] = true;
  }
  SerialPut('\n');
  if (Key != nullptr) {
    SerialPut('"');
    SerialWrite(Key);
    SerialWrite("\":");
  }
}

VOID JsonWriter::BeginObject(const char *Key) {
  Separate(Key);
  SerialPut('{');
  if (Depth + 1 < sizeof NeedComma) {
    NeedComma[++Depth] = false;
  }
}

VOID JsonWriter::EndObject() {
  --Depth;
  SerialPut('}');
}

VOID JsonWriter::BeginArray(const char *Key) {
  Separate(Key);
  SerialPut('[');
  if (Depth + 1 < sizeof NeedComma) {
    NeedComma[++Depth] = false;
  }
}

VOID JsonWriter::EndArray() {
  --Depth;
  SerialPut(']');
}

VOID JsonWriter::String(const char *Key, const char *Value) {
  Separate(Key);
  SerialPut('"');
  for (; *Value != '\0'; ++Value) {
    PutEscaped(*Value);
  }
  SerialPut('"');
}

VOID JsonWriter::String16(const char *Key, const CHAR16 *Value, UINTN MaxChars) {
  Separate(Key);
  SerialPut('"');
  for (UINTN I = 0; I < MaxChars && Value[I] != 0; ++I) {
    PutEscaped(Value[I] < 0x80 ? static_cast<char>(Value[I]) : '?');
  }
  SerialPut('"');
}

VOID JsonWriter::Hex(const char *Key, UINT64 Value) {
  Separate(Key);
  SerialWrite("\"0x");
  unsigned Digits = 1;
  while (Digits < 16 && (Value >> (4 * Digits)) != 0) {
    ++Digits;
  }
  PutHexDigits(Value, Digits);
  SerialPut('"');
}

VOID JsonWriter::Number(const char *Key, UINT64 Value) {
  Separate(Key);
  char Digits[21];
  unsigned N = 0;
  do {
    Digits[N++] = static_cast<char>('0' + Value % 10);
    Value /= 10;
  } while (Value != 0);
  while (N > 0) {
    SerialPut(Digits[--N]);
  }
}

VOID JsonWriter::Bool(const char *Key, bool Value) {
  Separate(Key);
  SerialWrite(Value ? "true" : "false");
}

VOID JsonWriter::Guid(const char *Key, const EFI_GUID &G) {
  Separate(Key);
  SerialPut('"');
  PutHexDigits(G.Data1, 8);
  SerialPut('-');
  PutHexDigits(G.Data2, 4);
  SerialPut('-');
  PutHexDigits(G.Data3, 4);
  SerialPut('-');
  PutHexDigits(G.Data4[0], 2);
  PutHexDigits(G.Data4[1], 2);
  SerialPut('-');
  for (int I = 2; I < 8; ++I) {
    PutHexDigits(G.Data4[I], 2);
  }
  SerialPut('"');
}

VOID JsonWriter::Bytes(const char *Key, const VOID *Data, UINTN Size) {
  static const char HexDigits[] = "0123456789abcdef";
  Separate(Key);
  SerialPut('"');
  const auto *B = static_cast<const UINT8 *>(Data);
  for (UINTN I = 0; I < Size; ++I) {
    SerialPut(HexDigits[B[I] >> 4]);
    SerialPut(HexDigits[B[I] & 0xF]);
  }
  SerialPut('"');
}

}  // namespace harness
