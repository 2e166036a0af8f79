/*
 * Turns a board plan into one relocatable block of bytes and back. Writing runs Relocated twice
 * over a Layout, first to measure and then to copy, and adds the header once the size of the bytes
 * is known. Reading checks the header, the raw flag bytes and the counts, then turns offsets into
 * addresses through Resolver; each stage relies on the ones before it. Both directions must treat
 * the same pointers with the same lengths, so a new pointer in BoardPlan needs both a Put and a
 * Resolve.
 */
#include "models/plan_file.h"

#include "driver/platform/acpi_tables.h"
#include "models/member_call.h"

namespace models {

namespace {

constexpr UINT8 Magic[8] = {'B', 'O', 'A', 'R', 'D', 'P', 'L', 'N'};
constexpr UINT32 Version = 1;


struct FileHeader {
  UINT8 Magic[8];
  UINT32 Version;
  UINT32 PlanSize;  // sizeof(BoardPlan): both sides are built from the same records
  UINT64 BytesSize;  // the bytes after the plan's records
};

// Where a pointer of the plan lies in the file: an offset into the bytes after the records, plus
// one (0 is a null pointer).
UINT64 Encode(UINT64 Offset) { return Offset + 1; }

UINTN StringLength(const char *S) {
  UINTN N = 0;
  while (S[N] != '\0') ++N;
  return N;
}

// Rounds up to the alignment that Resolve demands of an offset: 13 gives 20 & ~7 = 16, and 16
// stays 16.
UINTN Padded(UINTN Length) { return (Length + 7) & ~UINTN{7}; }



// Lays out the bytes: each Put appends Length bytes (when the output has room) and returns their
// encoded offset.
struct Layout {
  UINT8 *Bytes;  // null while only measuring
  UINTN Used;

  UINT64 Put(const VOID *Data, UINTN Length) {
    // A null pointer takes no room and encodes as 0; a non-null one of length 0 still gets an
    // offset.
    if (Data == nullptr) return 0;
    if (Bytes != nullptr) CopyBytes(Bytes + Used, Data, Length);
    UINTN At = Used;
    Used += Padded(Length);
    return Encode(At);
  }
};

template <typename T> VOID SetPointer(T *&Field, UINT64 Encoded) { Field = reinterpret_cast<T *>(Encoded); }

// The plan with its pointers as offsets, and the bytes, laid out by L.
BoardPlan Relocated(const BoardPlan &Plan, Layout &L) {
  // The copy still holds the writer's own addresses, so each pointer must be overwritten before R
  // goes into a file.
  BoardPlan R = Plan;
  SetPointer(R.Setup, L.Put(Plan.Setup, Plan.HasSetup ? Plan.SetupSize : 0));
  SetPointer(R.Steps, L.Put(Plan.Steps, Plan.StepCount * sizeof(ScriptStepPlan)));
  SetPointer(R.Faults, L.Put(Plan.Faults, Plan.FaultCount * sizeof(FaultRulePlan)));
  SetPointer(R.Legacy.Image, L.Put(Plan.Legacy.Image, FSegmentSize));
  SetPointer(R.Acpi.Dsdt, L.Put(Plan.Acpi.Dsdt, Plan.Acpi.DsdtSize));
  SetPointer(R.Bios.Bbs, L.Put(Plan.Bios.Bbs, Plan.Bios.BbsCount * sizeof(BbsEntryPlan)));
  SetPointer(R.Slots.Records, L.Put(Plan.Slots.Records, Plan.Slots.Count * sizeof(SlotRecord)));
  // The paths' names and bytes, then their records in one run.
  UINTN At = L.Used;
  for (UINTN I = 0; I < Plan.Bios.PathCount; ++I) {
    (void)L.Put(Plan.Bios.Paths[I].Name, StringLength(Plan.Bios.Paths[I].Name) + 1);
    (void)L.Put(Plan.Bios.Paths[I].Bytes, Plan.Bios.Paths[I].Size);
  }
  // The records name where each path's name and bytes went.
  for (UINTN I = 0; I < Plan.Bios.PathCount; ++I) {
    // This walk derives the offsets again from At, so its order and padding must match the loop
    // above. With At at 0, a name of 5 characters takes 6 bytes, padded to 8, and 20 path bytes
    // take 24: the name lies at 0, the bytes at 8 and the next name at 32.
    DevicePathPlan P = Plan.Bios.Paths[I];
    UINTN NameLength = StringLength(P.Name) + 1;
    SetPointer(P.Name, Encode(At));
    At += Padded(NameLength);
    SetPointer(P.Bytes, P.Bytes == nullptr ? 0 : Encode(At));
    At += P.Bytes == nullptr ? 0 : Padded(P.Size);
    // A record holds pointers, so its size is already a multiple of 8 and padding leaves no gap:
    // the records form an array that starts at the first one's offset.
    UINT64 Record = L.Put(&P, sizeof P);
    if (I == 0) SetPointer(R.Bios.Paths, Record);
  }
  // With no paths the loop never sets this field, and the address copied from Plan would be read
  // back as an offset.
  if (Plan.Bios.PathCount == 0) R.Bios.Paths = nullptr;
  return R;
}

// Resolves an encoded pointer of Length bytes into the file's bytes; false when it lies outside.
struct Resolver {
  UINT8 *Bytes;
  UINT64 Size;
  bool Ok = true;

  // Required refuses a null only when Length is not 0. Ok never returns to true, so a caller can
  // resolve many fields and test it once.
  template <typename T> VOID Resolve(T *&Field, UINT64 Length, bool Required) {
    UINT64 Encoded = reinterpret_cast<UINT64>(Field);
    if (Encoded == 0) {
      Ok = Ok && (!Required || Length == 0);
      Field = nullptr;
      return;
    }
    UINT64 Offset = Encoded - 1;
    // The offset is compared first so that Size - Offset cannot wrap. With Size 64 and offset 56,
    // length 8 passes and 9 fails.
    if (Offset > Size || Length > Size - Offset || Offset % 8 != 0) {
      Ok = false;
      Field = nullptr;
      return;
    }
    Field = reinterpret_cast<T *>(Bytes + Offset);
  }
};

// The offsets in the plan's records of every flag (a bool, one byte of 0 or 1) and of the one enum
// byte: each is checked in the file's bytes before they are taken as a plan.
struct FlagChecker {
  const UINT8 *Raw;
  bool Ok = true;
  VOID Flag(UINTN Offset) { Ok = Ok && Raw[Offset] <= 1; }
  VOID Below(UINTN Offset, UINT8 Limit) { Ok = Ok && Raw[Offset] < Limit; }
};

// Works on raw bytes because reading a bool that holds another value is undefined behaviour. A
// flag added to the plan's records needs a line here.
bool FlagsAreFlags(const UINT8 *Raw) {
  FlagChecker C{Raw};
  C.Flag(offsetof(BoardPlan, HasSetup));
  C.Flag(offsetof(BoardPlan, Lan) + offsetof(OnboardLanPlan, HasCommand));
  C.Flag(offsetof(BoardPlan, Legacy) + offsetof(LegacyServicesPlan, Present));
  C.Flag(offsetof(BoardPlan, Legacy) + offsetof(LegacyServicesPlan, Compact));
  C.Flag(offsetof(BoardPlan, Bios) + offsetof(LegacyBiosPlan, Present));
  C.Flag(offsetof(BoardPlan, Acpi) + offsetof(AcpiPlan, Support));
  C.Flag(offsetof(BoardPlan, Acpi) + offsetof(AcpiPlan, HasFadtDsdt));
  C.Flag(offsetof(BoardPlan, Acpi) + offsetof(AcpiPlan, HasFadtLength));
  C.Flag(offsetof(BoardPlan, Tokens) + offsetof(TokenStorePlan, Present));
  for (UINTN I = 0; I < TokenCapacity; ++I) {
    C.Flag(offsetof(BoardPlan, Tokens) + offsetof(TokenStorePlan, Tokens) + I * sizeof(TokenPlan) +
           offsetof(TokenPlan, Readable));
  }
  C.Flag(offsetof(BoardPlan, Services) + offsetof(PlatformServicesPlan, Present));
  const UINTN SlotFlags[] = {offsetof(SlotTablePlan, Present), offsetof(SlotTablePlan, NullInterface),
                             offsetof(SlotTablePlan, NullTable), offsetof(SlotTablePlan, Terminated)};
  for (UINTN Field : SlotFlags) C.Flag(offsetof(BoardPlan, Slots) + Field);
  for (UINTN I = 0; I < ReadyTargetCapacity; ++I) {
    C.Flag(offsetof(BoardPlan, Readiness) + offsetof(ControllerReadinessPlan, Targets) + I * sizeof(ReadyTargetPlan) +
           offsetof(ReadyTargetPlan, OnPciFunction));
  }
  C.Flag(offsetof(BoardPlan, Readiness) + offsetof(ControllerReadinessPlan, FromNotification));
  C.Flag(offsetof(BoardPlan, Peer) + offsetof(RendezvousPeerPlan, Present));
  C.Flag(offsetof(BoardPlan, Link) + offsetof(LegacyPlatformLinkPlan, Set));
  // ReplacesPointer is the highest value accepted, hence the + 1 for the strict comparison in
  // Below.
  C.Below(offsetof(BoardPlan, Link) + offsetof(LegacyPlatformLinkPlan, Query),
          static_cast<UINT8>(HandleQuery::ReplacesPointer) + 1);
  for (UINTN I = 0; I < DeviceRecordCapacity; ++I) {
    UINTN Record = offsetof(BoardPlan, Records) + offsetof(DeviceRecordsPlan, Records) + I * sizeof(DeviceRecordPlan);
    C.Flag(Record + offsetof(DeviceRecordPlan, PciIo));
    C.Flag(Record + offsetof(DeviceRecordPlan, NullInterface));
  }
  C.Flag(offsetof(BoardPlan, Records) + offsetof(DeviceRecordsPlan, FromNotification));
  return C.Ok;
}

bool Terminated(const char *Text, UINTN Capacity) {
  for (UINTN I = 0; I < Capacity; ++I) {
    if (Text[I] == '\0') return true;
  }
  return false;
}

}  // namespace

UINTN WritePlanFile(const BoardPlan &Plan, UINT8 *Out, UINTN Capacity) {
  Layout Measure{nullptr, 0};
  (void)Relocated(Plan, Measure);
  UINTN Size = sizeof(FileHeader) + sizeof(BoardPlan) + Measure.Used;
  if (Out == nullptr || Capacity < Size) return Size;
  // Put skips the padding between parts, which would otherwise keep whatever Out held.
  for (UINTN I = 0; I < Size; ++I) Out[I] = 0;
  Layout Write{Out + sizeof(FileHeader) + sizeof(BoardPlan), 0};
  BoardPlan R = Relocated(Plan, Write);
  FileHeader H{};
  CopyBytes(H.Magic, Magic, sizeof Magic);
  H.Version = Version;
  H.PlanSize = sizeof(BoardPlan);
  H.BytesSize = Write.Used;
  CopyBytes(Out, &H, sizeof H);
  CopyBytes(Out + sizeof H, &R, sizeof R);
  return Size;
}

bool ReadPlanFile(UINT8 *File, UINTN Size, BoardPlan *Plan, const char **Error) {
  FileHeader H;
  // This comes first because it makes the header readable and keeps the subtraction in the length
  // check below from wrapping.
  if (Size < sizeof H + sizeof(BoardPlan)) {
    *Error = "shorter than a plan";
    return false;
  }
  CopyBytes(&H, File, sizeof H);
  for (UINTN I = 0; I < sizeof Magic; ++I) {
    if (H.Magic[I] != Magic[I]) {
      *Error = "not a board plan";
      return false;
    }
  }
  if (H.Version != Version || H.PlanSize != sizeof(BoardPlan)) {
    *Error = "a plan of another version";
    return false;
  }
  if (H.BytesSize != Size - sizeof H - sizeof(BoardPlan)) {
    *Error = "the plan's length does not match the file";
    return false;
  }
  if (!FlagsAreFlags(File + sizeof H)) {
    *Error = "a flag that is neither 0 nor 1";
    return false;
  }
  BoardPlan P;
  CopyBytes(&P, File + sizeof H, sizeof P);
  // The counts are bounded before they serve as loop limits or are multiplied by a record size, so
  // those products cannot overflow.
  if (P.Readiness.Count > ReadyTargetCapacity || P.Group.Count > GroupMemberCapacity ||
      P.Records.Count > DeviceRecordCapacity || P.Tokens.Count > TokenCapacity || P.Acpi.TableCount > AcpiTableCapacity ||
      P.StepCount > 0xFFFF || P.FaultCount > 0xFFFF || P.Bios.PathCount > 0xFFFF || P.Bios.BbsCount > 0xFFFF ||
      P.Slots.Count > 0x100000) {
    *Error = "a count beyond its capacity";
    return false;
  }
  if (P.Acpi.HasFadtLength && (P.Acpi.FadtLength < AcpiHeaderLength || P.Acpi.FadtLength > AcpiFadtRevision6Length)) {
    *Error = "a FADT length outside a FADT";
    return false;
  }
  // GetTokenValue copies Size bytes out of a fixed array, and this bound keeps that copy inside
  // it.
  for (UINTN I = 0; I < P.Tokens.Count; ++I) {
    if (P.Tokens.Tokens[I].Size == 0 || P.Tokens.Tokens[I].Size > TokenValueCapacity) {
      *Error = "a token's size beyond its capacity";
      return false;
    }
  }
  Resolver R{File + sizeof H + sizeof(BoardPlan), H.BytesSize};
  R.Resolve(P.Setup, P.HasSetup ? P.SetupSize : 0, P.HasSetup);
  R.Resolve(P.Steps, P.StepCount * sizeof(ScriptStepPlan), P.StepCount != 0);
  R.Resolve(P.Faults, P.FaultCount * sizeof(FaultRulePlan), P.FaultCount != 0);
  R.Resolve(P.Legacy.Image, FSegmentSize, false);
  R.Resolve(P.Acpi.Dsdt, P.Acpi.DsdtSize, P.Acpi.DsdtSize != 0);
  R.Resolve(P.Bios.Bbs, P.Bios.BbsCount * sizeof(BbsEntryPlan), P.Bios.BbsCount != 0);
  R.Resolve(P.Slots.Records, P.Slots.Count * sizeof(SlotRecord), P.Slots.Count != 0);
  R.Resolve(P.Bios.Paths, P.Bios.PathCount * sizeof(DevicePathPlan), P.Bios.PathCount != 0);
  // The array is resolved before its elements, and R.Ok keeps the loop from touching a refused
  // one.
  for (UINTN I = 0; R.Ok && I < P.Bios.PathCount; ++I) {
    // The path records are patched inside File, so it must be writable, and afterwards they hold
    // addresses: the same buffer cannot be read as a plan again.
    auto *Path = const_cast<DevicePathPlan *>(&P.Bios.Paths[I]);
    R.Resolve(Path->Bytes, Path->Size, true);
    R.Resolve(Path->Name, 1, true);
    // Resolve vouched for the name's first byte only, so its end is searched for up to the end of
    // the file's bytes.
    if (R.Ok && !Terminated(Path->Name, static_cast<UINTN>(R.Bytes + R.Size - reinterpret_cast<const UINT8 *>(Path->Name)))) {
      R.Ok = false;
    }
  }
  for (UINTN I = 0; R.Ok && I < P.StepCount; ++I) R.Ok = Terminated(P.Steps[I].Name, StepNameCapacity);
  for (UINTN I = 0; R.Ok && I < P.FaultCount; ++I) R.Ok = Terminated(P.Faults[I].Member, MemberNameCapacity);
  for (UINTN I = 0; R.Ok && I < P.Bios.BbsCount; ++I) {
    // With 3 paths, -1 to 2 pass. The cast keeps the comparison signed; otherwise -1 would compare
    // as a huge number.
    R.Ok = P.Bios.Bbs[I].Path >= -1 && P.Bios.Bbs[I].Path < static_cast<INTN>(P.Bios.PathCount);
  }
  // *Plan is assigned only after this test, so a refused file leaves the caller's plan as it was.
  if (!R.Ok) {
    *Error = "a part of the plan lies outside the file";
    return false;
  }
  *Plan = P;
  return true;
}

}  // namespace models
