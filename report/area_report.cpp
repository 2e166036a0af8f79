#include "report/area_report.h"

#include "driver/platform/legacy_bios_protocol.h"
#include "report/legacy_image_report.h"
#include "report/mailbox_report.h"
#include "report/pci_report.h"

namespace report {

namespace {

// Entry copies sizeof(BBS_TABLE) bytes out of a recorded entry, so a structure of another size
// would read the wrong number of bytes.
static_assert(sizeof(BBS_TABLE) == BbsEntryBytes);

// ACPI 6.5, 5.2.6: the system description table header's Checksum byte.
constexpr UINTN AcpiChecksumOffset = 9;

// Copies instead of casting the pointer, so the recorded bytes need no particular alignment. Bytes
// must point at a whole entry; callers check for null where an entry may be absent.
BBS_TABLE Entry(const UINT8 *Bytes) {
  BBS_TABLE E;
  __builtin_memcpy(&E, Bytes, sizeof E);
  return E;
}

// Adds the bytes modulo 256, the table's own checksum byte included; a valid ACPI table sums to
// zero. For example F0, 0F and 01 add up to 0x100, which wraps to 0 and gives true.
bool Checksums(const UINT8 *Table, UINTN Length) {
  UINT8 Sum = 0;
  for (UINTN I = 0; I < Length; ++I) {
    Sum = static_cast<UINT8>(Sum + Table[I]);
  }
  return Sum == 0;
}

VOID WriteLegacy(JsonWriter &J, const ObservedLegacy &L) {
  J.BeginObject("legacy");
  J.Bool("window_open_at_end", L.WindowOpenAtEnd);
  if (L.Pam0Seen) {
    J.BeginArray("pam0_writes");
    for (UINTN I = 0; I < L.Pam0WriteCount; ++I) {
      J.Hex(nullptr, L.Pam0Writes[I]);
    }
    J.EndArray();
  }
  if (L.FSegmentBefore != nullptr) {
    WriteByteChanges(J, "fsegment_changes", L.FSegmentBase, L.FSegmentBefore, L.FSegmentAfter, L.FSegmentSize);
    WriteLegacyIdentity(J, L.FSegmentBase, L.FSegmentAfter, L.FSegmentSize);
    WriteOpticalDriveDescriptor(J, L.FSegmentBase, L.FSegmentBefore, L.FSegmentAfter, L.FSegmentSize);
  } else {
    // No image was given: nothing of the segment is the board's, so nothing is decoded.
    J.BeginArray("fsegment_changes");
    J.EndArray();
    J.Null("identity");
    J.Null("optical_drive_descriptor");
  }
  J.BeginArray("removals");
  for (UINTN I = 0; I < L.RemovalCount; ++I) {
    const ObservedRemoval &R = L.Removals[I];
    J.BeginObject();
    J.Number("index", R.Index);
    J.Status("status", R.Status);
    if (R.Injected) {
      J.Bool("injected", true);
    }
    if (R.Entry != nullptr) {
      BBS_TABLE E = Entry(R.Entry);
      J.BeginString("entry");
      J.Append("type ");
      J.AppendHex(E.DeviceType);
      J.Append(" at ");
      AppendLocation(J, E.Bus, E.Device, E.Function);
      J.EndString();
    }
    J.EndObject();
  }
  J.EndArray();
  J.BeginArray("bbs_table");
  for (UINTN I = 0; I < L.BbsCount; ++I) {
    BBS_TABLE E = Entry(L.Bbs[I].Entry);
    UINT64 Handle = static_cast<UINT64>(E.IBV1) | static_cast<UINT64>(E.IBV2) << 32;
    J.BeginObject();
    J.Hex("boot_priority", E.BootPriority);
    J.BeginString("location", Notation::Location);
    AppendLocation(J, E.Bus, E.Device, E.Function);
    J.EndString();
    J.Hex("class", E.Class);
    J.Hex("subclass", E.SubClass);
    J.Hex("device_type", E.DeviceType);
    if (L.Bbs[I].PathName != nullptr) {
      J.BeginString("handle");
      J.Append("device path ");
      J.Append(L.Bbs[I].PathName);
      J.EndString();
    } else if (Handle == 0) {
      J.Null("handle");
    } else {
      J.String("handle", "a handle of no device path of the board");
    }
    J.EndObject();
  }
  J.EndArray();
  J.EndObject();
}

// Whether the four bytes at I..I+3 of Table hold Address (little-endian).
bool HoldsAddress(const UINT8 *Table, UINTN Length, UINTN I, UINT64 Address) {
  // Refuses a position whose four bytes would run past the end: in a table of 10 bytes, 6 is the
  // last position that can match.
  if (I + 4 > Length) {
    return false;
  }
  UINT64 V = 0;
  for (UINTN B = 0; B < 4; ++B) {
    V |= static_cast<UINT64>(Table[I + B]) << (8 * B);
  }
  return V == Address;
}

// ACPI 6.5, 20.2.5.2: DefOpRegion := ExtOpPrefix (0x5B) OpRegionOp (0x80) NameString RegionSpace
// RegionOffset RegionLen. The "EXBU" regions whose offset is a DWordConst (0x0C) and length a
// WordConst (0x0B): the nine bytes after the NameSeg.
constexpr UINTN AcpiHeaderLength = 36;
constexpr UINTN RegionArgumentsLength = 9;

bool RegionArguments(const UINT8 *T, UINTN Length, UINTN NameSeg, UINT64 &Offset, UINT64 &RegionLength) {
  const UINT8 *A = T + NameSeg + 4;
  if (NameSeg + 4 + RegionArgumentsLength > Length || A[1] != 0x0C || A[6] != 0x0B) {
    return false;
  }
  Offset = static_cast<UINT64>(A[2]) | static_cast<UINT64>(A[3]) << 8 | static_cast<UINT64>(A[4]) << 16 |
           static_cast<UINT64>(A[5]) << 24;
  RegionLength = static_cast<UINT64>(A[7]) | static_cast<UINT64>(A[8]) << 8;
  return true;
}

bool DeclaresExbu(const UINT8 *T, UINTN Length, UINTN P) {
  if (P < AcpiHeaderLength || P + 4 > Length || T[P] != 'E' || T[P + 1] != 'X' || T[P + 2] != 'B' || T[P + 3] != 'U') {
    return false;
  }
  UINTN N = T[P - 1] == 0x5C || T[P - 1] == 0x5E ? P - 1 : P;  // a root or parent prefix
  return N >= 2 && T[N - 2] == 0x5B && T[N - 1] == 0x80;
}

// "exbu_regions": each declaration of the region with its offset and length before and after.
VOID WriteExbuRegions(JsonWriter &J, const ObservedAcpi &A, UINT64 NvsAddress) {
  J.BeginArray("exbu_regions");
  for (UINTN P = 0; P < A.DsdtLength; ++P) {
    if (!DeclaresExbu(A.DsdtBefore, A.DsdtLength, P)) {
      continue;
    }
    J.BeginObject();
    J.Number("name_offset", P);
    const char *const Names[2][2] = {{"region_offset_before", "region_length_before"},
                                     {"region_offset_after", "region_length_after"}};
    const UINT8 *Tables[2] = {A.DsdtBefore, A.DsdtAfter};
    bool AtNvs = false;
    for (UINTN Side = 0; Side < 2; ++Side) {
      UINT64 Offset = 0, Length = 0;
      if (RegionArguments(Tables[Side], A.DsdtLength, P, Offset, Length)) {
        J.Hex(Names[Side][0], Offset);
        J.Hex(Names[Side][1], Length);
        AtNvs = Side == 1 && NvsAddress != 0 && Offset == NvsAddress;
      } else {
        // Not a DWord offset and a Word length: the driver does not patch such a declaration.
        J.Null(Names[Side][0]);
        J.Null(Names[Side][1]);
      }
    }
    J.Bool("points_at_nvs_page", AtNvs);
    J.EndObject();
  }
  J.EndArray();
}

VOID WriteAcpi(JsonWriter &J, const ObservedAcpi &A, UINT64 NvsAddress) {
  J.BeginObject("acpi");
  J.BeginArray("tables");
  for (UINTN I = 0; I < A.TableCount; ++I) {
    char Signature[5] = {A.Signatures[4 * I], A.Signatures[4 * I + 1], A.Signatures[4 * I + 2], A.Signatures[4 * I + 3],
                         '\0'};
    J.String(nullptr, Signature);
  }
  J.EndArray();
  if (A.DsdtBefore != nullptr) {
    J.BeginObject("dsdt");
    J.Number("length", A.DsdtLength);
    J.Bool("valid_checksum_before", Checksums(A.DsdtBefore, A.DsdtLength));
    J.Bool("valid_checksum_after", Checksums(A.DsdtAfter, A.DsdtLength));
    // The checksum follows every other byte; it is judged by the two lines above. A place that now
    // holds the NVS page's address is one change as a whole, whichever of its bytes happen to equal
    // what was there before, so both machines' runs cover the same bytes.
    WholeField Whole[8];
    UINTN WholeCount = 0;
    for (UINTN I = 0; NvsAddress != 0 && NvsAddress <= 0xFFFFFFFF && I < A.DsdtLength && WholeCount < 8; ++I) {
      if (HoldsAddress(A.DsdtAfter, A.DsdtLength, I, NvsAddress) &&
          !HoldsAddress(A.DsdtBefore, A.DsdtLength, I, NvsAddress)) {
        Whole[WholeCount++] = {I, 4};
      }
    }
    WriteByteChanges(J, "changes", 0, A.DsdtBefore, A.DsdtAfter, A.DsdtLength, AcpiChecksumOffset, Whole,
                     WholeCount);
    WriteExbuRegions(J, A, NvsAddress);
    J.EndObject();
  }
  J.EndObject();
}

// A PCI function's location, or null for a handle that is no PCI function of the machine.
VOID WriteLocation(JsonWriter &J, const char *Key, const ObservedLocation &L) {
  if (!L.Pci) {
    J.Null(Key);
    return;
  }
  J.BeginString(Key, Notation::Location);
  AppendLocation(J, L.Bus, L.Device, L.Function);
  J.EndString();
}

VOID WriteLan(JsonWriter &J, const ObservedLan &L, const ObservedBoot &B) {
  J.BeginObject("onboard_lan");
  J.Hex("vendor_id", L.VendorId);
  J.ClassCode("class_code", L.ClassCode);
  J.Hex("command_at_start", L.CommandAtStart);
  J.Hex("command_at_end", L.CommandAtEnd);
  J.Bytes("station_address", L.StationAddress, sizeof L.StationAddress);
  J.Signed("station_address_in_setup_at", StationAddressInSetup(B, L.StationAddress));
  if (L.BarsSeen) {
    WriteBars(J, "bars", L.Bars, PciBarCount);
  }
  if (L.CommandWritesSeen) {
    J.BeginArray("command_writes");
    for (UINTN I = 0; I < L.CommandWriteCount; ++I) {
      J.Hex(nullptr, L.CommandWrites[I]);
    }
    J.EndArray();
  }
  J.EndObject();
}

VOID WriteTokens(JsonWriter &J, const ObservedTokens &T) {
  J.BeginObject("tokens");
  J.BeginArray("accesses");
  for (UINTN I = 0; I < T.AccessCount; ++I) {
    const ObservedTokenAccess &A = T.Accesses[I];
    J.BeginObject();
    J.String("access", A.Write ? "write" : "read");
    J.Hex("token", A.Token);
    J.Bool("namespace_ok", A.KnownNamespace);
    J.Number("size", A.Size);
    J.Bytes("value", A.Value, A.ValueLength);
    J.Status("status", A.Status);
    J.EndObject();
  }
  J.EndArray();
  J.BeginArray("values_at_end");
  for (UINTN I = 0; I < T.ValueCount; ++I) {
    J.BeginObject();
    J.Hex("token", T.Values[I].Token);
    J.Bytes("value", T.Values[I].Value, T.Values[I].Length);
    J.EndObject();
  }
  J.EndArray();
  J.EndObject();
}

VOID WriteServices(JsonWriter &J, const ObservedServices &P) {
  J.BeginObject("platform_services");
  J.BeginArray("invoke_service_calls");
  for (UINTN I = 0; I < P.CallCount; ++I) {
    const ObservedServiceCall &C = P.Calls[I];
    J.BeginObject();
    if (C.Request != nullptr) {
      J.Bytes("request", C.Request, C.RequestLength);
    } else {
      J.Null("request");
    }
    J.Bool("flag", C.Flag);
    J.Status("status", C.Status);
    J.EndObject();
  }
  J.EndArray();
  J.EndObject();
}

VOID WriteDevices(JsonWriter &J, const ObservedDevices &D) {
  J.BeginObject("devices");
  if (D.MailboxSeen) {
    J.BeginObject("mailbox");
    J.Bytes("index_port_bytes", D.IndexPortBytes, D.IndexPortCount);
    J.Bytes("data_port_bytes", D.DataPortBytes, D.DataPortCount);
    WriteMailboxDecode(J, D.IndexPortBytes, D.IndexPortCount, D.DataPortBytes, D.DataPortCount);
    J.EndObject();
  }
  J.BeginArray("connected");
  for (UINTN I = 0; I < D.ConnectCount; ++I) {
    J.BeginObject();
    WriteLocation(J, "controller", D.Connects[I].Controller);
    J.Bool("recursive", D.Connects[I].Recursive);
    J.Status("status", D.Connects[I].Status);
    J.EndObject();
  }
  J.EndArray();
  J.BeginArray("group_members");
  for (UINTN I = 0; I < D.MemberCount; ++I) {
    J.BeginObject();
    J.Number("tpl", D.Members[I].Tpl);
    J.BeginArray("ran_during");
    for (UINTN R = 0; R < D.Members[I].Runs; ++R) {
      J.String(nullptr, D.Members[I].RanDuring[R]);
    }
    J.EndArray();
    J.EndObject();
  }
  J.EndArray();
  J.BeginArray("handle_queries");
  for (UINTN I = 0; I < D.QueryCount; ++I) {
    J.BeginObject();
    J.Number("mode", D.Queries[I].Mode);
    J.Number("type", D.Queries[I].Type);
    J.Status("status", D.Queries[I].Status);
    J.EndObject();
  }
  J.EndArray();
  if (D.SlotsSeen) {
    WriteSlots(J, D);
  }
  J.BeginArray("device_records");
  for (UINTN I = 0; I < D.RecordCount; ++I) {
    const ObservedDeviceRecord &R = D.Records[I];
    J.BeginObject();
    WriteLocation(J, "location", R.At);
    J.Hex("flag_before", R.FlagBefore);
    J.Hex("flag_after", R.FlagAfter);
    J.Number("installations", R.Installations);
    J.Bool("other_bytes_unchanged", R.OtherBytesUnchanged);
    J.EndObject();
  }
  J.EndArray();
  J.EndObject();
}

}  // namespace

INT64 StationAddressIn(const ObservedVariable &V, const UINT8 *Station) {
  constexpr UINTN Length = 6;
  // Tries each offset where six bytes still fit; with a Size of 8 these are 0, 1 and 2. The first
  // match wins. A null Station or a variable whose read failed skips the loop and gives -1, so
  // Data is not touched in either case.
  for (UINTN I = 0; Station != nullptr && V.Status == EFI_SUCCESS && I + Length <= V.Size; ++I) {
    UINTN Same = 0;
    while (Same < Length && V.Data[I + Same] == Station[Same]) {
      ++Same;
    }
    if (Same == Length) {
      return static_cast<INT64>(I);
    }
  }
  return -1;
}

INT64 StationAddressInSetup(const ObservedBoot &B, const UINT8 *Station) {
  for (UINTN V = 0; V < B.VariableCount; ++V) {
    const char *N = B.Variables[V].Name;
    INT64 At = -1;
    // Compares by name alone. The tests stop at the first character that differs, so a shorter
    // name is not read past its terminator.
    if (N != nullptr && N[0] == 'S' && N[1] == 'e' && N[2] == 't' && N[3] == 'u' && N[4] == 'p' && N[5] == '\0') {
      At = StationAddressIn(B.Variables[V], Station);
    }
    // A Setup variable without the address does not end the search; a later one may still hold it.
    if (At >= 0) {
      return At;
    }
  }
  return -1;
}

VOID WriteByteChanges(JsonWriter &J, const char *Key, UINT64 Base, const UINT8 *Before, const UINT8 *After,
                      UINTN Length, UINTN Skip, const WholeField *Whole, UINTN WholeCount) {
  // With Base 0x1000, Before 00 11 22 33 and After 00 AA BB 33, this writes one entry: address
  // 0x1001, before 11 22, after AA BB. Both buffers must hold Length bytes.
  J.BeginArray(Key);
  // Whole fields are tested before Skip, so a skipped byte inside such a field is still reported.
  // The first comparison keeps the unsigned subtraction from wrapping.
  auto Differs = [&](UINTN I) {
    for (UINTN W = 0; W < WholeCount; ++W) {
      if (I >= Whole[W].Offset && I - Whole[W].Offset < Whole[W].Length) {
        return true;
      }
    }
    return I != Skip && Before[I] != After[I];
  };
  for (UINTN I = 0; I < Length;) {
    if (!Differs(I)) {
      ++I;
      continue;
    }
    UINTN End = I;
    while (End < Length && Differs(End)) {
      ++End;
    }
    J.BeginObject();
    J.Hex("address", Base + I);
    J.Bytes("before", Before + I, End - I);
    J.Bytes("after", After + I, End - I);
    J.EndObject();
    I = End;
  }
  J.EndArray();
}

VOID WriteAreas(JsonWriter &J, const ObservedAreas &Areas, const ObservedBoot &Boot) {
  J.BeginObject("areas");
  if (Areas.Legacy.Present) {
    WriteLegacy(J, Areas.Legacy);
  }
  if (Areas.Acpi.Present) {
    WriteAcpi(J, Areas.Acpi, Boot.Nvs.Allocated ? Boot.Nvs.Address : 0);
  }
  if (Areas.Lan.Present) {
    WriteLan(J, Areas.Lan, Boot);
  }
  if (Areas.Tokens.Present) {
    WriteTokens(J, Areas.Tokens);
  }
  if (Areas.Services.Present) {
    WriteServices(J, Areas.Services);
  }
  if (Areas.Devices.Present) {
    WriteDevices(J, Areas.Devices);
  }
  J.EndObject();
}

}  // namespace report
