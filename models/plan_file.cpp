#include "models/plan_file.h"

#include "models/member_call.h"

namespace models {

namespace {

constexpr UINT8 Magic[8] = {'B', 'O', 'A', 'R', 'D', 'P', 'L', 'N'};
constexpr UINT32 Version = 2;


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

const UINT8 *PointerAt(const UINT8 *Record, UINTN Offset) {
  const UINT8 *P;
  CopyBytes(&P, Record + Offset, sizeof P);
  return P;
}

VOID SetPointerAt(UINT8 *Record, UINTN Offset, UINT64 Encoded) { CopyBytes(Record + Offset, &Encoded, sizeof Encoded); }

bool Present(const Field &F, const UINT8 *Record) {
  return F.PresenceOffset == ~UINTN{0} || Record[F.PresenceOffset] != 0;
}

// The bytes a pointer field leads to, by its record.
UINTN LengthOf(const Field &F, const UINT8 *Record) {
  if (!Present(F, Record)) return 0;
  switch (F.Kind) {
    case FieldKind::Bytes: return F.Size != 0 ? F.Size : LoadCount(Record, F.CountOffset);
    case FieldKind::Records: return LoadCount(Record, F.CountOffset) * F.Size;
    case FieldKind::TextPointer: {
      const UINT8 *Text = PointerAt(Record, F.Offset);
      return Text == nullptr ? 0 : StringLength(reinterpret_cast<const char *>(Text)) + 1;
    }
    default: return 0;
  }
}

bool HoldsPointers(const FieldTable &T) {
  for (UINTN I = 0; I < T.Count; ++I) {
    const Field &F = T.Fields[I];
    if (F.Kind == FieldKind::Bytes || F.Kind == FieldKind::Records || F.Kind == FieldKind::TextPointer) return true;
    if ((F.Kind == FieldKind::Record || F.Kind == FieldKind::List) && HoldsPointers(*F.Items)) return true;
  }
  return false;
}

// Lays out what the pointers of the record at Source lead to, as its table names them, and writes
// their encoded offsets into the record's copy at Dest (null while measuring). The records a
// pointer leads to go into the bytes first, then what their own pointers lead to.
VOID Relocate(const FieldTable &T, const UINT8 *Source, UINT8 *Dest, Layout &L) {
  for (UINTN I = 0; I < T.Count; ++I) {
    const Field &F = T.Fields[I];
    switch (F.Kind) {
      case FieldKind::Record:
        Relocate(*F.Items, Source + F.Offset, Dest == nullptr ? nullptr : Dest + F.Offset, L);
        break;
      case FieldKind::List:
        for (UINTN Item = 0; HoldsPointers(*F.Items) && Item < F.Max; ++Item) {
          UINTN At = F.Offset + Item * F.Size;
          Relocate(*F.Items, Source + At, Dest == nullptr ? nullptr : Dest + At, L);
        }
        break;
      case FieldKind::Bytes:
      case FieldKind::TextPointer:
      case FieldKind::Records: {
        const UINT8 *Data = Present(F, Source) ? PointerAt(Source, F.Offset) : nullptr;
        UINT64 Encoded = L.Put(Data, LengthOf(F, Source));
        if (Dest != nullptr) SetPointerAt(Dest, F.Offset, Encoded);
        if (F.Kind == FieldKind::Records && Data != nullptr && HoldsPointers(*F.Items)) {
          UINTN Count = LoadCount(Source, F.CountOffset);
          for (UINTN Item = 0; Item < Count; ++Item) {
            UINT8 *Copy = L.Bytes == nullptr ? nullptr : L.Bytes + (Encoded - 1) + Item * F.Size;
            Relocate(*F.Items, Data + Item * F.Size, Copy, L);
          }
        }
        break;
      }
      default:
        break;
    }
  }
}

// The checks of a record's own bytes, as its table states them: flags are 0 or 1, a choice names
// one of its names, an integer lies in its range where its presence flag is set, a count is within
// its capacity, a text ends inside its field, an index names an entry of its list. Parent is the
// record that holds this one's list, for an index.
const char *CheckRecord(const FieldTable &T, const UINT8 *Record, const UINT8 *Parent) {
  for (UINTN I = 0; I < T.Count; ++I) {
    const Field &F = T.Fields[I];
    const char *Error = nullptr;
    switch (F.Kind) {
      case FieldKind::Flag:
        if (Record[F.Offset] > 1) Error = "a flag that is neither 0 nor 1";
        break;
      case FieldKind::Choice:
        // A choice of two names is a bool of the record.
        if (Record[F.Offset] >= F.NameCount) {
          Error = F.NameCount == 2 ? "a flag that is neither 0 nor 1" : "a value that names none of its field's values";
        }
        break;
      case FieldKind::Unsigned:
      case FieldKind::Tpl:
        if (Present(F, Record) && (LoadField(Record, F) < F.Min || LoadField(Record, F) > F.Max)) {
          Error = "a value outside its field's range";
        }
        break;
      case FieldKind::Text:
        Error = "a text that does not end within its field";
        for (UINTN C = 0; C < F.Size; ++C) {
          if (Record[F.Offset + C] == 0) Error = nullptr;
        }
        break;
      case FieldKind::Index: {
        INTN Index;
        CopyBytes(&Index, Record + F.Offset, sizeof Index);
        if (Parent == nullptr || Index < -1 || Index >= static_cast<INTN>(LoadCount(Parent, F.CountOffset))) {
          Error = "an index beyond its list";
        }
        break;
      }
      case FieldKind::Record:
        Error = CheckRecord(*F.Items, Record + F.Offset, Record);
        break;
      case FieldKind::List:
        if (LoadCount(Record, F.CountOffset) > F.Max) {
          Error = "a count beyond its capacity";
          break;
        }
        for (UINTN Item = 0; Error == nullptr && Item < LoadCount(Record, F.CountOffset); ++Item) {
          Error = CheckRecord(*F.Items, Record + F.Offset + Item * F.Size, Record);
        }
        break;
      case FieldKind::Records:
        if (LoadCount(Record, F.CountOffset) > F.Max) Error = "a count beyond its capacity";
        break;
      default:
        break;
    }
    if (Error != nullptr) return Error;
  }
  return nullptr;
}

// Resolves an encoded pointer of Length bytes into the file's bytes; false when it lies outside.
struct Resolver {
  UINT8 *Bytes;
  UINT64 Size;

  bool Resolve(UINT8 *Record, const Field &F, UINT64 Length) {
    UINT64 Encoded;
    CopyBytes(&Encoded, Record + F.Offset, sizeof Encoded);
    UINT8 *Target = nullptr;
    if (Encoded == 0) {
      if (Length != 0 && (F.Options & FieldNullable) == 0) return false;
    } else {
      UINT64 Offset = Encoded - 1;
      if (Offset > Size || Length > Size - Offset || Offset % 8 != 0) return false;
      Target = Bytes + Offset;
    }
    CopyBytes(Record + F.Offset, &Target, sizeof Target);
    return true;
  }
};

bool EndsWithin(const UINT8 *Text, const UINT8 *End) {
  for (; Text < End; ++Text) {
    if (*Text == 0) return true;
  }
  return false;
}

// Points every pointer of the record (checked already) into the file's bytes, then checks and
// resolves the records they lead to.
const char *ResolveRecord(const FieldTable &T, UINT8 *Record, Resolver &R) {
  constexpr const char *Outside = "a part of the plan lies outside the file";
  for (UINTN I = 0; I < T.Count; ++I) {
    const Field &F = T.Fields[I];
    const char *Error = nullptr;
    switch (F.Kind) {
      case FieldKind::Record:
        Error = ResolveRecord(*F.Items, Record + F.Offset, R);
        break;
      case FieldKind::List:
        for (UINTN Item = 0; Error == nullptr && HoldsPointers(*F.Items) && Item < F.Max; ++Item) {
          Error = ResolveRecord(*F.Items, Record + F.Offset + Item * F.Size, R);
        }
        break;
      case FieldKind::TextPointer: {
        if (!R.Resolve(Record, F, 1)) return Outside;
        const UINT8 *Text = PointerAt(Record, F.Offset);
        if (Text == nullptr || !EndsWithin(Text, R.Bytes + R.Size)) return Outside;
        break;
      }
      case FieldKind::Bytes:
        if (!Present(F, Record)) {
          UINT8 *None = nullptr;
          CopyBytes(Record + F.Offset, &None, sizeof None);
        } else if (!R.Resolve(Record, F, LengthOf(F, Record))) {
          return Outside;
        }
        break;
      case FieldKind::Records: {
        if (!R.Resolve(Record, F, LengthOf(F, Record))) return Outside;
        UINT8 *Items = const_cast<UINT8 *>(PointerAt(Record, F.Offset));
        UINTN Count = Items == nullptr ? 0 : LoadCount(Record, F.CountOffset);
        for (UINTN Item = 0; Error == nullptr && Item < Count; ++Item) {
          Error = CheckRecord(*F.Items, Items + Item * F.Size, Record);
          if (Error == nullptr) Error = ResolveRecord(*F.Items, Items + Item * F.Size, R);
        }
        break;
      }
      default:
        break;
    }
    if (Error != nullptr) return Error;
  }
  return nullptr;
}

}  // namespace

UINTN WritePlanFile(const BoardPlan &Plan, UINT8 *Out, UINTN Capacity) {
  const auto *Source = reinterpret_cast<const UINT8 *>(&Plan);
  Layout Measure{nullptr, 0};
  Relocate(BoardPlanTable, Source, nullptr, Measure);
  UINTN Size = sizeof(FileHeader) + sizeof(BoardPlan) + Measure.Used;
  if (Out == nullptr || Capacity < Size) return Size;
  for (UINTN I = 0; I < Size; ++I) Out[I] = 0;
  Layout Write{Out + sizeof(FileHeader) + sizeof(BoardPlan), 0};
  BoardPlan R = Plan;
  Relocate(BoardPlanTable, Source, reinterpret_cast<UINT8 *>(&R), Write);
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
  // The records' own bytes are checked where they lie in the file, before they are taken as a plan.
  if (const char *Wrong = CheckRecord(BoardPlanTable, File + sizeof H, nullptr)) {
    *Error = Wrong;
    return false;
  }
  BoardPlan P;
  CopyBytes(&P, File + sizeof H, sizeof P);
  Resolver R{File + sizeof H + sizeof(BoardPlan), H.BytesSize};
  if (const char *Wrong = ResolveRecord(BoardPlanTable, reinterpret_cast<UINT8 *>(&P), R)) {
    *Error = Wrong;
    return false;
  }
  *Plan = P;
  return true;
}

}  // namespace models
