// Writes the harness's report to COM1 (a 16550 at port 0x3F8, which QEMU's -nographic puts on
// standard output), as JSON built by a small streaming writer that places the commas itself.
#pragma once

#include "driver/platform/uefi_base.h"

namespace harness {

void SerialWrite(const char *Text);

class JsonWriter {
 public:
  VOID BeginObject(const char *Key = nullptr);
  VOID EndObject();
  VOID BeginArray(const char *Key = nullptr);
  VOID EndArray();
  VOID String(const char *Key, const char *Value);
  VOID String16(const char *Key, const CHAR16 *Value, UINTN MaxChars);
  VOID Hex(const char *Key, UINT64 Value);  // "0x..." as a string: JSON numbers lose 64-bit precision
  VOID Number(const char *Key, UINT64 Value);
  VOID Bool(const char *Key, bool Value);
  VOID Guid(const char *Key, const EFI_GUID &Value);
  VOID Bytes(const char *Key, const VOID *Data, UINTN Size);  // lowercase hex, two digits a byte

 private:
  VOID Separate(const char *Key);
  UINTN Depth = 0;
  bool NeedComma[32] = {};
};

}  // namespace harness
