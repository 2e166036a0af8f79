// The registry text form of a GUID, XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX (upper case, braces
// optional on input), and its parser: the one formatter and parser of every program in the tree.
// Freestanding and constexpr, so the EFI programs' report writer uses it as the host tools do, and
// a GUID written as text can be checked against its declaration at compile time.
#pragma once

#include "driver/platform/uefi_base.h"

// The registry form's length without braces and without a terminating NUL.
constexpr UINTN GuidTextLength = 36;

// Writes the 36 characters of G's registry form, upper case, without braces, to Out (no NUL).
constexpr VOID FormatGuidText(const EFI_GUID &G, CHAR8 *Out) {
  constexpr const char *Digits = "0123456789ABCDEF";
  UINTN At = 0;
  auto Put = [&](UINT64 Value, unsigned Count) {
    for (unsigned I = Count; I-- > 0;) {
      Out[At++] = Digits[(Value >> (4 * I)) & 0xF];
    }
  };
  Put(G.Data1, 8);
  Out[At++] = '-';
  Put(G.Data2, 4);
  Out[At++] = '-';
  Put(G.Data3, 4);
  Out[At++] = '-';
  Put(G.Data4[0], 2);
  Put(G.Data4[1], 2);
  Out[At++] = '-';
  for (int I = 2; I < 8; ++I) {
    Put(G.Data4[I], 2);
  }
}

// Reads Length characters of registry text, with or without its braces; false (Out untouched)
// when they are not exactly one GUID. Either case of hex digit is taken.
constexpr bool ParseGuidText(const CHAR8 *Text, UINTN Length, EFI_GUID *Out) {
  if (Length == GuidTextLength + 2 && Text[0] == '{' && Text[Length - 1] == '}') {
    ++Text;
    Length -= 2;
  }
  if (Length != GuidTextLength) {
    return false;
  }
  UINT8 Nibbles[32] = {};
  unsigned Count = 0;
  for (UINTN I = 0; I < Length; ++I) {
    const CHAR8 C = Text[I];
    if (I == 8 || I == 13 || I == 18 || I == 23) {
      if (C != '-') {
        return false;
      }
      continue;
    }
    if (C >= '0' && C <= '9') {
      Nibbles[Count++] = static_cast<UINT8>(C - '0');
    } else if (C >= 'A' && C <= 'F') {
      Nibbles[Count++] = static_cast<UINT8>(C - 'A' + 10);
    } else if (C >= 'a' && C <= 'f') {
      Nibbles[Count++] = static_cast<UINT8>(C - 'a' + 10);
    } else {
      return false;
    }
  }
  auto Field = [&](unsigned First, unsigned Digits) {
    UINT64 Value = 0;
    for (unsigned I = 0; I < Digits; ++I) {
      Value = Value << 4 | Nibbles[First + I];
    }
    return Value;
  };
  EFI_GUID G = {};
  G.Data1 = static_cast<UINT32>(Field(0, 8));
  G.Data2 = static_cast<UINT16>(Field(8, 4));
  G.Data3 = static_cast<UINT16>(Field(12, 4));
  for (unsigned I = 0; I < 8; ++I) {
    G.Data4[I] = static_cast<UINT8>(Field(16 + 2 * I, 2));
  }
  *Out = G;
  return true;
}

// Not constexpr: a constant evaluation that reaches it fails, which is how GuidFromText refuses.
inline VOID GuidTextIsMalformed() {}

// A GUID written as text in a constant expression; a malformed text does not compile.
consteval EFI_GUID GuidFromText(const CHAR8 (&Text)[GuidTextLength + 1]) {
  EFI_GUID G = {};
  if (!ParseGuidText(Text, GuidTextLength, &G)) {
    GuidTextIsMalformed();
  }
  return G;
}

// The worked example: the fields in text order, Data4 byte by byte, whatever the digits' case.
static_assert(GuidEquals(GuidFromText("01234567-89AB-CDEF-0123-456789abcdef"),
                         EFI_GUID{0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}}));
