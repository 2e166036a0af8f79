// Parser of the harness's board file; faults go straight to the service recorder.
#include "qemu/harness/board_script.h"

#include "qemu/harness/service_recorder.h"

namespace harness {

namespace {

// Turns the board text into a BoardScript, one line at a time. ParseBoardScript resets the plan,
// cuts out each line, reads its first word and hands the rest of the line to the parser for that
// keyword. The parsers share one Cursor, which moves forward as fields are read, and store into
// fixed arrays whose counts grow once an entry is complete. Line order matters where one line
// refers to another: a bbs line finds its device path among the devpath lines already read. The
// first bad line ends the parse with a reason and its line number.
const char *const StepNames[] = {
    "entry",       "pci-enumeration-complete", "controllers-ready", "device-records", "milestone-a",
    "milestone-b", "milestone-c",              "ready-to-boot",     "legacy-boot",    "run-hooks",
};

// A cursor over one line; every reader fails as a value.
struct Cursor {
  // The unread text is [At, End). It has no terminating NUL, so each reader must compare against
  // End before it looks at a character.
  const char *At;
  const char *End;

  VOID SkipSpaces() {
    while (At < End && *At == ' ') {
      ++At;
    }
  }
  // Start points into the text itself, so the word lives as long as the text and must be used with
  // its length. Only spaces separate words; a tab would be part of one.
  bool Word(const char **Start, UINTN *Length) {
    SkipSpaces();
    *Start = At;
    while (At < End && *At != ' ') {
      ++At;
    }
    *Length = static_cast<UINTN>(At - *Start);
    return *Length > 0;
  }
  // Matches whole words only: both the word and the literal must run out together. For the word
  // "slot" against "slots" the loop stops at I = 4, where the literal still has an 's', so the
  // answer is false.
  bool Is(const char *Start, UINTN Length, const char *Literal) {
    UINTN I = 0;
    while (I < Length && Literal[I] != '\0' && Start[I] == Literal[I]) {
      ++I;
    }
    return I == Length && Literal[I] == '\0';
  }
  // Takes one word as hex with a 0x prefix, otherwise as decimal: "0x1F" gives 1, then 1 << 4 | 15
  // = 31. Value is written only on success, but the word is consumed either way. A bare "0x" goes
  // to the decimal branch and fails at the 'x'.
  bool Number(UINT64 *Value) {
    const char *S;
    UINTN N;
    if (!Word(&S, &N)) {
      return false;
    }
    UINT64 V = 0;
    if (N > 2 && S[0] == '0' && (S[1] == 'x' || S[1] == 'X')) {
      // 18 characters are the prefix and 16 digits, exactly 64 bits; one more digit would shift
      // the top ones out.
      if (N > 18) {
        return false;
      }
      for (UINTN I = 2; I < N; ++I) {
        int D = HexDigit(S[I]);
        if (D < 0) {
          return false;
        }
        V = V << 4 | static_cast<UINT64>(D);
      }
    } else {
      // The largest 19-digit number, 9999999999999999999, still fits in 64 bits, so the loop needs
      // no overflow check. All 20-digit numbers are refused, even those that would fit.
      if (N > 19) {
        return false;
      }
      for (UINTN I = 0; I < N; ++I) {
        if (S[I] < '0' || S[I] > '9') {
          return false;
        }
        V = V * 10 + static_cast<UINT64>(S[I] - '0');
      }
    }
    *Value = V;
    return true;
  }
  bool AtEnd() {
    SkipSpaces();
    return At == End;
  }
  static int HexDigit(char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    return -1;
  }
};

// Hex digits, two a byte, into Out; false when the text is not exactly that or too long.
bool ParseHex(const char *S, UINTN N, UINT8 *Out, UINTN Capacity, UINTN *Size) {
  // Checked before the first write, so Out can't be overrun. A bad digit further on still leaves
  // the earlier bytes written, so callers must ignore Out on failure.
  if (N % 2 != 0 || N / 2 > Capacity) {
    return false;
  }
  for (UINTN I = 0; I < N / 2; ++I) {
    int Hi = Cursor::HexDigit(S[2 * I]);
    int Lo = Cursor::HexDigit(S[2 * I + 1]);
    if (Hi < 0 || Lo < 0) {
      return false;
    }
    Out[I] = static_cast<UINT8>(Hi << 4 | Lo);
  }
  *Size = N / 2;
  return true;
}

// Reads through Number, so "0x1" and "01" count as 1 too; anything above 1 is refused rather than
// taken as true.
bool ParseFlag(Cursor &C, bool *Value) {
  UINT64 V;
  if (!C.Number(&V) || V > 1) {
    return false;
  }
  *Value = V == 1;
  return true;
}

bool ParseLegacy(Cursor &C, LegacyPlan *L, const char **Error) {
  const char *S;
  UINTN N;
  if (!ParseFlag(C, &L->Services) || !ParseFlag(C, &L->Bios) || !C.Word(&S, &N) ||
      !(C.Is(S, N, "mark") || C.Is(S, N, "compact"))) {
    *Error = "legacy: expected <services 0|1> <bios 0|1> <mark|compact>";
    return false;
  }
  L->Compact = C.Is(S, N, "compact");
  // Set only after every field has parsed. Services, Bios and Compact are not reset between
  // parses, so they mean something only while Present is true.
  L->Present = true;
  return true;
}

bool ParseDevicePath(Cursor &C, LegacyPlan *L, const char **Error) {
  const char *S;
  UINTN N;
  // Must come before the reference below is formed, since a full array has no element at
  // PathCount.
  if (L->PathCount == DevicePathCapacity) {
    *Error = "devpath: too many device paths";
    return false;
  }
  DevicePathPlan &P = L->Paths[L->PathCount];
  // A name may have at most 23 characters, which leaves room in the 24-byte field for the NUL that
  // ParseBbs relies on when it compares names.
  if (!C.Word(&S, &N) || N >= DevicePathNameCapacity) {
    *Error = "devpath: missing or long name";
    return false;
  }
  for (UINTN I = 0; I < N; ++I) {
    P.Name[I] = S[I];
  }
  P.Name[N] = '\0';
  // Four bytes is the size of a UEFI device path node header, the least a path can hold. The node
  // contents are not examined.
  if (!C.Word(&S, &N) || !ParseHex(S, N, P.Bytes, DevicePathBytesCapacity, &P.Size) || P.Size < 4) {
    *Error = "devpath: bad bytes";
    return false;
  }
  // Counting last means that a line refused halfway leaves its partly filled element outside the
  // list, and the next parse overwrites it.
  ++L->PathCount;
  return true;
}

bool ParseBbs(Cursor &C, LegacyPlan *L, const char **Error) {
  const char *S;
  UINTN N;
  UINTN Size;
  if (L->BbsCount == BbsCapacity) {
    *Error = "bbs: too many entries";
    return false;
  }
  BbsPlan &B = L->Bbs[L->BbsCount];
  // ParseHex refuses more than 69 bytes, and the Size comparison catches fewer, so the word must
  // have exactly 138 digits.
  if (!C.Word(&S, &N) || !ParseHex(S, N, B.Entry, BbsEntrySize, &Size) || Size != BbsEntrySize) {
    *Error = "bbs: an entry is 69 bytes";
    return false;
  }
  if (!C.Word(&S, &N)) {
    *Error = "bbs: missing device path name";
    return false;
  }
  B.Path = -1;
  if (!C.Is(S, N, "-")) {
    // The name is resolved to an index at once, which is why later devpath lines can't be referred
    // to. The loop runs to the end, so of two paths with the same name the later one is used.
    for (UINTN I = 0; I < L->PathCount; ++I) {
      if (C.Is(S, N, L->Paths[I].Name)) {
        B.Path = static_cast<INTN>(I);
      }
    }
    if (B.Path < 0) {
      *Error = "bbs: no device path of that name (devpath lines come first)";
      return false;
    }
  }
  ++L->BbsCount;
  return true;
}

bool ParseAcpi(Cursor &C, AcpiPlan *A, const char **Error) {
  const char *S;
  UINTN N;
  if (!ParseFlag(C, &A->Board.Support) || !C.Word(&S, &N)) {
    *Error = "acpi: expected <support 0|1> <fadt-dsdt hex|->";
    return false;
  }
  A->Board.HasFadtDsdt = !C.Is(S, N, "-");
  if (A->Board.HasFadtDsdt) {
    // The word has already been taken from C to test for "-", so a second cursor over just its
    // characters lets Number read it again.
    Cursor V{S, S + N};
    UINT64 Value;
    // The field is 32 bits wide; a larger value would be cut by the cast below.
    if (!V.Number(&Value) || Value > 0xFFFFFFFF) {
      *Error = "acpi: bad FADT Dsdt value";
      return false;
    }
    A->Board.FadtDsdt = static_cast<UINT32>(Value);
  }
  A->Present = true;
  return true;
}

bool ParseAcpiTable(Cursor &C, AcpiPlan *A, const char **Error) {
  const char *S;
  UINTN N;
  if (A->Board.TableCount == models::AcpiTableCapacity || !C.Word(&S, &N) || N != 4) {
    *Error = "acpitable: a four-character signature (at most 16 tables)";
    return false;
  }
  // The table's place in Signatures is the order of the acpitable lines. Four characters are
  // copied and no terminator is written.
  for (UINTN I = 0; I < 4; ++I) {
    A->Board.Signatures[A->Board.TableCount][I] = S[I];
  }
  ++A->Board.TableCount;
  return true;
}

bool ParseToken(Cursor &C, models::TokenStorePlan *T, const char **Error) {
  const char *S;
  UINTN N;
  UINT64 Token;
  UINTN Size;
  if (T->Count == models::TokenCapacity) {
    *Error = "token: too many tokens";
    return false;
  }
  models::TokenPlan &K = T->Tokens[T->Count];
  // The value bytes go straight into the next free element before the readable flag is checked;
  // Count moves only after the whole line is good.
  if (!C.Number(&Token) || Token > 0xFFFFFFFF || !C.Word(&S, &N) ||
      !ParseHex(S, N, K.Value, models::TokenValueCapacity, &Size) || Size == 0 || !ParseFlag(C, &K.Readable)) {
    *Error = "token: expected <number> <hex value> <readable 0|1>";
    return false;
  }
  K.Token = static_cast<UINT32>(Token);
  K.Size = static_cast<UINT8>(Size);
  ++T->Count;
  return true;
}

bool ParseByte(Cursor &C, UINT8 *Value) {
  UINT64 V;
  if (!C.Number(&V) || V > 0xFF) {
    return false;
  }
  *Value = static_cast<UINT8>(V);
  return true;
}

// Stops at the first bad byte, so on failure L may already hold a new bus or device number.
bool ParseLocation(Cursor &C, Location *L) {
  return ParseByte(C, &L->Bus) && ParseByte(C, &L->Device) && ParseByte(C, &L->Function);
}

bool ParseFrom(Cursor &C, bool *FromNotification) {
  const char *S;
  UINTN N;
  if (!C.Word(&S, &N) || !(C.Is(S, N, "step") || C.Is(S, N, "notification"))) {
    return false;
  }
  *FromNotification = C.Is(S, N, "notification");
  return true;
}

// S and N are the keyword the caller has already read; C stands at the first field after it.
// Several branches set Error before the outcome is known, which is harmless because it is read
// only when the result is false.
bool ParseDevices(Cursor &C, const char *S, UINTN N, DevicesPlan *D, const char **Error) {
  if (C.Is(S, N, "slots")) {
    D->SlotsGiven = ParseFlag(C, &D->SlotsPresent) && ParseFlag(C, &D->NullInterface) &&
                    ParseFlag(C, &D->NullTable) && ParseFlag(C, &D->Terminated);
    *Error = "slots: expected four flags";
    return D->SlotsGiven;
  }
  if (C.Is(S, N, "slot")) {
    // Filled as a local and copied in at the end, so a refused line leaves the Slots array
    // untouched.
    SlotPlan Slot;
    if (D->SlotCount == SlotCapacity || !C.Number(&Slot.EntryTag) || !ParseByte(C, &Slot.Bus) ||
        !ParseByte(C, &Slot.Device) || !ParseByte(C, &Slot.Function) || !ParseByte(C, &Slot.SlotNumber)) {
      *Error = "slot: expected <entry tag> <bus> <device> <function> <slot number> (at most 16)";
      return false;
    }
    D->Slots[D->SlotCount++] = Slot;
    return true;
  }
  if (C.Is(S, N, "ready")) {
    const char *W;
    UINTN M;
    if (D->ReadyCount == ReadyCapacity) {
      *Error = "ready: too many targets";
      return false;
    }
    ReadyPlan &R = D->Ready[D->ReadyCount];
    // Looks ahead on a copy. If the word is not "none", C has not moved and ParseLocation reads
    // that same word as the bus number.
    Cursor Peek = C;
    if (Peek.Word(&W, &M) && C.Is(W, M, "none")) {
      C = Peek;
      R.OnPci = false;
    } else if (ParseLocation(C, &R.At)) {
      R.OnPci = true;
    } else {
      *Error = "ready: expected <bus> <device> <function> or none";
      return false;
    }
    ++D->ReadyCount;
    return true;
  }
  if (C.Is(S, N, "readyfrom")) {
    *Error = "readyfrom: expected step or notification";
    return ParseFrom(C, &D->ReadyFromNotification);
  }
  if (C.Is(S, N, "recordfrom")) {
    *Error = "recordfrom: expected step or notification";
    return ParseFrom(C, &D->RecordsFromNotification);
  }
  if (C.Is(S, N, "peer")) {
    UINT64 Status = 0;
    D->PeerGiven = ParseFlag(C, &D->PeerPresent) && C.Number(&Status);
    D->PeerStatus = Status;
    *Error = "peer: expected <present 0|1> <status>";
    return D->PeerGiven;
  }
  if (C.Is(S, N, "link")) {
    const char *W;
    UINTN M;
    UINT64 Status = 0;
    // Every field is required whatever the mode, so a "names" line also carries a fail status. W
    // stays valid while C moves on, because it points into the text, and the mode is judged
    // afterwards.
    if (!ParseFlag(C, &D->LinkSet) || !C.Word(&W, &M) || !ParseLocation(C, &D->QueryHandle) || !C.Number(&Status)) {
      *Error = "link: expected <set 0|1> <names|none|fails|replaces> <bus> <device> <function> <fail status>";
      return false;
    }
    if (C.Is(W, M, "names")) {
      D->Query = QueryMode::Names;
    } else if (C.Is(W, M, "none")) {
      D->Query = QueryMode::None;
    } else if (C.Is(W, M, "fails")) {
      D->Query = QueryMode::Fails;
    } else if (C.Is(W, M, "replaces")) {
      D->Query = QueryMode::ReplacesPointer;
    } else {
      *Error = "link: unknown query mode";
      return false;
    }
    D->QueryFailStatus = Status;
    D->LinkGiven = true;
    return true;
  }
  if (C.Is(S, N, "member")) {
    UINT64 Tpl;
    // 31 is TPL_HIGH_LEVEL, the highest task priority level UEFI defines.
    if (D->MemberCount == MemberCapacity || !C.Number(&Tpl) || Tpl > 31) {
      *Error = "member: expected a TPL (at most 4 members)";
      return false;
    }
    D->Members[D->MemberCount++] = Tpl;
    return true;
  }
  if (C.Is(S, N, "record")) {
    RecordPlan R;
    if (D->RecordCount == RecordCapacity || !ParseLocation(C, &R.At) || !ParseByte(C, &R.Flag) ||
        !ParseFlag(C, &R.PciIo) || !ParseFlag(C, &R.NullInterface)) {
      *Error = "record: expected <bus> <device> <function> <flag> <pci-io 0|1> <null 0|1>";
      return false;
    }
    D->Records[D->RecordCount++] = R;
    return true;
  }
  *Error = "unknown keyword";
  return false;
}

// This list and the branches of ParseDevices must stay in step: a keyword missing here never
// reaches its branch, and one with no branch is reported as unknown.
bool IsDevicesKeyword(Cursor &C, const char *S, UINTN N) {
  static const char *const Keywords[] = {"slots", "slot",  "ready",  "readyfrom", "recordfrom",
                                         "peer",  "link",  "member", "record"};
  for (const char *K : Keywords) {
    if (C.Is(S, N, K)) {
      return true;
    }
  }
  return false;
}

bool ParseSetup(Cursor &C, BoardScript *Script, const char **Error) {
  const char *S;
  UINTN N;
  if (!C.Word(&S, &N)) {
    *Error = "setup: missing size";
    return false;
  }
  if (C.Is(S, N, "none")) {
    // A later "setup none" also cancels a record given by an earlier setup line.
    Script->HasSetup = false;
    return true;
  }
  Cursor SizeCursor{S, S + N};
  UINT64 Size;
  if (!SizeCursor.Number(&Size) || Size > SetupCapacity) {
    *Error = "setup: bad size";
    return false;
  }
  // Two digits a byte: size 3 needs exactly 6. With Size at most SetupCapacity, this keeps both
  // the reads and the writes of the loop in bounds. "setup 0" can't be satisfied, since a word is
  // never empty; no record is written as "none".
  if (!C.Word(&S, &N) || N != 2 * Size) {
    *Error = "setup: data length differs from size";
    return false;
  }
  for (UINTN I = 0; I < Size; ++I) {
    int Hi = Cursor::HexDigit(S[2 * I]);
    int Lo = Cursor::HexDigit(S[2 * I + 1]);
    if (Hi < 0 || Lo < 0) {
      *Error = "setup: bad hex";
      return false;
    }
    Script->Setup[I] = static_cast<UINT8>(Hi << 4 | Lo);
  }
  Script->HasSetup = true;
  Script->SetupSize = Size;
  return true;
}

bool ParseFault(Cursor &C, const char **Error) {
  const char *S;
  UINTN N;
  UINT64 Call;
  UINT64 Status;
  if (!C.Word(&S, &N)) {
    *Error = "fault: missing service";
    return false;
  }
  // Service::Count doubles as the answer for a name that matches no service.
  Service Which = ServiceByName(S, N);
  if (Which == Service::Count) {
    *Error = "fault: service not wrapped by the harness";
    return false;
  }
  if (!C.Number(&Call) || !C.Number(&Status)) {
    *Error = "fault: bad call or status";
    return false;
  }
  // The rule goes to the recorder, not into Script, so nothing here takes it back if a later line
  // fails.
  if (!AddFault(Which, Call, Status)) {
    *Error = "fault: too many faults";
    return false;
  }
  return true;
}

bool ParseStep(Cursor &C, BoardScript *Script, const char **Error) {
  const char *S;
  UINTN N;
  if (Script->StepCount == StepCapacity) {
    *Error = "step: too many steps";
    return false;
  }
  if (!C.Word(&S, &N)) {
    *Error = "step: missing name";
    return false;
  }
  ScriptStep &Step = Script->Steps[Script->StepCount];
  // Cleared because the element may still hold a name from an earlier parse, which would hide an
  // unknown one.
  Step.Name = nullptr;
  for (const char *Name : StepNames) {
    if (C.Is(S, N, Name)) {
      // Keeps the pointer from StepNames rather than the one into the text, so the name is
      // NUL-terminated and outlives the text buffer.
      Step.Name = Name;
    }
  }
  UINT64 Count;
  UINT64 Tpl;
  if (Step.Name == nullptr) {
    *Error = "step: unknown name";
    return false;
  }
  if (!C.Number(&Count) || !C.Number(&Tpl) || !C.Number(&Step.Argument) || Count > 64 || Tpl > 31) {
    *Error = "step: bad count, TPL or argument";
    return false;
  }
  Step.Count = Count;
  Step.Tpl = Tpl;
  ++Script->StepCount;
  return true;
}

}  // namespace

bool ParseBoardScript(const char *Text, UINTN Length, BoardScript *Script, const char **Error, UINTN *Line) {
  // Only presence flags and counts are cleared for Setup, the steps and the legacy side; their old
  // contents stay and must be read only through those. The other sides are mostly emptied whole.
  Script->HasSetup = false;
  Script->StepCount = 0;
  Script->Legacy.Present = false;
  Script->Legacy.PathCount = 0;
  Script->Legacy.BbsCount = 0;
  Script->Acpi = {};
  Script->SetupSide.TokensGiven = false;
  Script->SetupSide.Tokens = {};
  Script->SetupSide.ServicesGiven = false;
  Script->SetupSide.Services = {};
  Script->SetupSide.LanCommandGiven = false;
  Script->Devices = DevicesPlan{};
  const char *End = Text + Length;
  *Line = 0;
  for (const char *At = Text; At < End;) {
    const char *LineEnd = At;
    while (LineEnd < End && *LineEnd != '\n') {
      ++LineEnd;
    }
    // Counted before blank and comment lines are skipped, so the number matches what an editor
    // shows, starting at 1.
    ++*Line;
    // Drops the carriage return of a CRLF line, which would otherwise stick to the last word. The
    // LineEnd > At test keeps an empty line from looking at the character before it.
    Cursor C{At, LineEnd > At && LineEnd[-1] == '\r' ? LineEnd - 1 : LineEnd};
    // Moves on before the line is parsed, so the continue below can't loop on the same line.
    At = LineEnd < End ? LineEnd + 1 : End;
    const char *S;
    UINTN N;
    // A '#' starts a comment only as the first non-space character; after a complete entry it is
    // trailing text and refused.
    if (!C.Word(&S, &N) || S[0] == '#') {
      continue;
    }
    bool Ok;
    if (C.Is(S, N, "setup")) {
      Ok = ParseSetup(C, Script, Error);
    } else if (C.Is(S, N, "fault")) {
      Ok = ParseFault(C, Error);
    } else if (C.Is(S, N, "step")) {
      Ok = ParseStep(C, Script, Error);
    } else if (C.Is(S, N, "legacy")) {
      Ok = ParseLegacy(C, &Script->Legacy, Error);
    } else if (C.Is(S, N, "devpath")) {
      Ok = ParseDevicePath(C, &Script->Legacy, Error);
    } else if (C.Is(S, N, "bbs")) {
      Ok = ParseBbs(C, &Script->Legacy, Error);
    } else if (C.Is(S, N, "acpi")) {
      Ok = ParseAcpi(C, &Script->Acpi, Error);
    } else if (C.Is(S, N, "acpitable")) {
      Ok = ParseAcpiTable(C, &Script->Acpi, Error);
    } else if (C.Is(S, N, "tokens")) {
      Ok = ParseFlag(C, &Script->SetupSide.Tokens.Present);
      Script->SetupSide.TokensGiven = Ok;
      *Error = "tokens: expected 0 or 1";
    } else if (C.Is(S, N, "lan")) {
      UINT64 Command = 0;
      Ok = C.Number(&Command) && Command <= 0xFF;
      Script->SetupSide.LanCommandGiven = Ok;
      Script->SetupSide.LanCommand = static_cast<UINT8>(Command);
      *Error = "lan: expected the command register's low byte";
    } else if (IsDevicesKeyword(C, S, N)) {
      Ok = ParseDevices(C, S, N, &Script->Devices, Error);
    } else if (C.Is(S, N, "token")) {
      Ok = ParseToken(C, &Script->SetupSide.Tokens, Error);
    } else if (C.Is(S, N, "services")) {
      UINT64 Status = 0;
      Ok = ParseFlag(C, &Script->SetupSide.Services.Present) && C.Number(&Status);
      Script->SetupSide.ServicesGiven = Ok;
      Script->SetupSide.Services.InvokeServiceStatus = Status;
      *Error = "services: expected <present 0|1> <status>";
    } else {
      *Error = "unknown keyword";
      Ok = false;
    }
    // The parsers stop after their own fields, so this one check refuses extra words for every
    // keyword.
    if (Ok && !C.AtEnd()) {
      *Error = "trailing text";
      Ok = false;
    }
    if (!Ok) {
      // Script keeps what the earlier lines stored, so the caller must not use it after a failure.
      return false;
    }
  }
  return true;
}

}  // namespace harness
