#include "sim/board/field_json.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include "sim/board/json_reader.h"
#include "sim/board/schema_parts.h"
#include "sim/efi_names.h"

namespace sim::board_json {

namespace {

using models::Field;
using models::FieldKind;
using models::FieldTable;
using nlohmann::ordered_json;

// The levels a TPL field names, from its lowest.
struct NamedTpl {
  const char *Name;
  EFI_TPL Level;
};
constexpr NamedTpl TplNames[] = {{"application", TPL_APPLICATION}, {"callback", TPL_CALLBACK}, {"notify", TPL_NOTIFY}};

std::vector<std::string> NamesOf(const Field &F) {
  std::vector<std::string> Names;
  if (F.Kind == FieldKind::Tpl) {
    for (const NamedTpl &T : TplNames) {
      if (T.Level >= F.Min) Names.push_back(T.Name);
    }
  } else {
    for (UINT8 I = 0; I < F.NameCount; ++I) Names.push_back(F.Names[I]);
  }
  return Names;
}

// "expected "a", "b" or "c"".
std::string Expected(const std::vector<std::string> &Names) {
  std::string S = "expected ";
  for (size_t I = 0; I < Names.size(); ++I) {
    if (I != 0) S += I + 1 == Names.size() ? " or " : ", ";
    S += "\"" + Names[I] + "\"";
  }
  return S;
}

uint8_t *At(void *Record, const Field &F) { return static_cast<uint8_t *>(Record) + F.Offset; }
const uint8_t *At(const void *Record, const Field &F) { return static_cast<const uint8_t *>(Record) + F.Offset; }

void StoreCount(void *Record, UINTN CountOffset, UINTN Count) {
  std::memcpy(static_cast<uint8_t *>(Record) + CountOffset, &Count, sizeof Count);
}

}  // namespace

models::PciAddress AddressOf(const PciLocation &L) { return {L.Bus, L.Device, L.Function}; }
PciLocation LocationOf(const models::PciAddress &A) { return {A.Bus, A.Device, A.Function}; }

void ReadField(const Field &F, const json &V, const std::string &Path, void *Record, const FieldChecks &Checks) {
  switch (F.Kind) {
    case FieldKind::Flag:
      models::StoreField(Record, F, ReadBool(V, Path));
      return;
    case FieldKind::Unsigned: {
      uint64_t Value = ReadUnsigned(V, Path, F.Max);
      if (Value < F.Min) Fail(Path, "value " + HexValue(Value) + " is below the smallest allowed, " + HexValue(F.Min));
      models::StoreField(Record, F, Value);
      if (F.PresenceOffset != ~UINTN{0}) static_cast<uint8_t *>(Record)[F.PresenceOffset] = 1;
      return;
    }
    case FieldKind::Status: {
      EFI_STATUS Status = ReadStatus(V, Path);
      if ((F.Options & models::FieldErrorOnly) != 0 && !EFI_ERROR(Status)) Fail(Path, "expected an error status");
      models::StoreField(Record, F, Status);
      return;
    }
    case FieldKind::Tpl:
    case FieldKind::Choice: {
      std::vector<std::string> Names = NamesOf(F);
      std::string Name = ReadString(V, Path);
      for (size_t I = 0; I < Names.size(); ++I) {
        if (Names[I] != Name) continue;
        if (F.Kind == FieldKind::Choice) {
          models::StoreField(Record, F, I);
        } else {
          for (const NamedTpl &T : TplNames) {
            if (Name == T.Name) models::StoreField(Record, F, T.Level);
          }
        }
        return;
      }
      Fail(Path, Expected(Names));
    }
    case FieldKind::Location: {
      if (F.NoneName != nullptr && V.is_string() && V.get<std::string>() == F.NoneName) {
        static_cast<uint8_t *>(Record)[F.PresenceOffset] = 0;
        models::StoreField(Record, F, 0);
        return;
      }
      PciLocation L = ReadLocation(V, Path);
      if (F.PresenceOffset != ~UINTN{0}) static_cast<uint8_t *>(Record)[F.PresenceOffset] = 1;
      if ((F.Options & models::FieldOfBoard) != 0 && Checks.RequireFunction) Checks.RequireFunction(L, Path);
      models::StoreField(Record, F, models::LocationValue(L.Bus, L.Device, L.Function));
      return;
    }
    case FieldKind::Chars:
    case FieldKind::Text: {
      std::string S = ReadString(V, Path);
      size_t Room = F.Kind == FieldKind::Chars ? F.Size : F.Size - 1;
      if (F.Kind == FieldKind::Chars ? S.size() != Room : S.size() > Room) {
        Fail(Path, F.Kind == FieldKind::Chars ? "expected " + std::to_string(Room) + " characters"
                                              : "at most " + std::to_string(Room) + " characters");
      }
      std::memset(At(Record, F), 0, F.Size);
      std::memcpy(At(Record, F), S.data(), S.size());
      return;
    }
    case FieldKind::Record:
      ReadRecord(*F.Items, V, Path, At(Record, F), Checks);
      return;
    case FieldKind::List: {
      if (!V.is_array() || V.size() > F.Max) {
        Fail(Path, "expected an array of at most " + std::to_string(F.Max) + " " + F.ItemNoun);
      }
      std::memset(At(Record, F), 0, F.Size * F.Max);
      for (size_t I = 0; I < V.size(); ++I) {
        uint8_t *Item = At(Record, F) + I * F.Size;
        models::ApplyDefaults(*F.Items, Item);
        ReadRecord(*F.Items, V[I], Path + "[" + std::to_string(I) + "]", Item, Checks);
      }
      StoreCount(Record, F.CountOffset, V.size());
      return;
    }
    default:
      Fail(Path, "a field the board file cannot give");
  }
}

namespace {

// The keyed field a bare table's record is written as.
const Field &BareField(const FieldTable &T) {
  for (UINTN I = 0; I < T.Count; ++I) {
    if (T.Fields[I].Key != nullptr) return T.Fields[I];
  }
  throw std::logic_error("a bare field table without a keyed field");
}

}  // namespace

void ReadRecord(const FieldTable &T, const json &V, const std::string &Path, void *Record, const FieldChecks &Checks) {
  if (T.Bare) {
    ReadField(BareField(T), V, Path, Record, Checks);
    return;
  }
  ObjectReader R(V, Path);
  for (UINTN I = 0; I < T.Count; ++I) {
    const Field &F = T.Fields[I];
    if (F.Key == nullptr) continue;
    if (R.Has(F.Key)) {
      ReadField(F, R.Get(F.Key), R.PathOf(F.Key), Record, Checks);
    } else if ((F.Options & models::FieldRequired) != 0) {
      Fail(R.PathOf(F.Key), "missing");
    }
  }
  R.Done();
}

ordered_json WriteField(const Field &F, const void *Record) {
  uint64_t Value = models::LoadField(Record, F);
  switch (F.Kind) {
    case FieldKind::Flag: return Value != 0;
    case FieldKind::Unsigned: return (F.Options & models::FieldDecimal) != 0 ? ordered_json(Value) : ordered_json(HexValue(Value));
    case FieldKind::Status: return StatusName(Value);
    case FieldKind::Tpl: return TplName(Value);
    case FieldKind::Choice: return F.Names[Value < F.NameCount ? Value : 0];
    case FieldKind::Location: {
      if (F.NoneName != nullptr && static_cast<const uint8_t *>(Record)[F.PresenceOffset] == 0) return F.NoneName;
      const uint8_t *B = At(Record, F);
      return LocationText({B[0], B[1], B[2]});
    }
    case FieldKind::Chars:
    case FieldKind::Text: {
      const char *Text = reinterpret_cast<const char *>(At(Record, F));
      return std::string(Text, strnlen(Text, F.Size));
    }
    case FieldKind::Record: return WriteRecord(*F.Items, At(Record, F));
    case FieldKind::List: {
      ordered_json Items = ordered_json::array();
      UINTN Count = models::LoadCount(Record, F.CountOffset);
      for (UINTN I = 0; I < Count && I < F.Max; ++I) Items.push_back(WriteRecord(*F.Items, At(Record, F) + I * F.Size));
      return Items;
    }
    default: return nullptr;
  }
}

ordered_json WriteRecord(const FieldTable &T, const void *Record) {
  if (T.Bare) return WriteField(BareField(T), Record);
  ordered_json Out = ordered_json::object();
  for (UINTN I = 0; I < T.Count; ++I) {
    const Field &F = T.Fields[I];
    if (F.Key != nullptr) Out[F.Key] = WriteField(F, Record);
  }
  return Out;
}

json FieldSchema(const Field &F) {
  switch (F.Kind) {
    case FieldKind::Flag: return schema::Boolean(F.Description);
    case FieldKind::Unsigned: return schema::Unsigned(F.Max, F.Description);
    case FieldKind::Status: return schema::Status(F.Description, (F.Options & models::FieldErrorOnly) != 0);
    case FieldKind::Tpl:
    case FieldKind::Choice: return schema::OneOf(NamesOf(F), F.Description);
    case FieldKind::Location:
      if (F.NoneName != nullptr) {
        return {{"anyOf", {schema::Location(F.Description), {{"const", F.NoneName}}}}};
      }
      return schema::Location(F.Description);
    case FieldKind::Chars:
      return schema::Described({{"type", "string"}, {"minLength", F.Size}, {"maxLength", F.Size}}, F.Description);
    case FieldKind::Text: return schema::Described({{"type", "string"}, {"maxLength", F.Size - 1}}, F.Description);
    case FieldKind::Record: return RecordSchema(*F.Items, F.Description);
    case FieldKind::List: return schema::ArrayOf(RecordSchema(*F.Items, ""), F.Description, F.Max);
    default: return json::object();
  }
}

json RecordSchema(const FieldTable &T, const std::string &Description) {
  if (T.Bare) return schema::Described(FieldSchema(BareField(T)), T.Description);
  json Properties = json::object();
  std::vector<std::string> Required;
  for (UINTN I = 0; I < T.Count; ++I) {
    const Field &F = T.Fields[I];
    if (F.Key == nullptr) continue;
    Properties[F.Key] = FieldSchema(F);
    if ((F.Options & models::FieldRequired) != 0) Required.push_back(F.Key);
  }
  return schema::Object(Properties, Description, Required);
}

}  // namespace sim::board_json
