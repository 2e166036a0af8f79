// The token store component: the model serves the driver; the report lists its accesses and the
// values at the end.
#include "sim/components/token_store_component.h"

#include "sim/board/json_reader.h"
#include "sim/efi_names.h"
#include "sim/board/field_json.h"
#include "sim/simulator.h"

#include <cstring>
#include <map>
#include <set>
#include <stdexcept>

namespace sim {

using nlohmann::json;

void TokenStoreComponent::Attach(Simulator &S) { S.Models().Tokens.Install(S.Plan().Tokens); }

namespace {

std::map<uint32_t, std::vector<uint8_t>> ValuesOf(const models::TokenStorePlan &Plan) {
  std::map<uint32_t, std::vector<uint8_t>> Values;
  for (UINTN I = 0; I < Plan.Count; ++I) {
    const models::TokenPlan &T = Plan.Tokens[I];
    Values[T.Token].assign(T.Value, T.Value + T.Size);
  }
  return Values;
}

std::set<uint32_t> UnreadableOf(const models::TokenStorePlan &Plan) {
  std::set<uint32_t> Unreadable;
  for (UINTN I = 0; I < Plan.Count; ++I) {
    if (!Plan.Tokens[I].Readable) Unreadable.insert(Plan.Tokens[I].Token);
  }
  return Unreadable;
}

}  // namespace

models::TokenStorePlan TokenStoreOf(const std::map<uint32_t, std::vector<uint8_t>> &Values,
                                    const std::set<uint32_t> &Unreadable, bool Present) {
  static constexpr const models::Field &List = models::FieldNamed(models::TokenStoreTable, "values");
  if (Values.size() > List.Max) throw std::invalid_argument("at most " + std::to_string(List.Max) + " tokens");
  models::TokenStorePlan P{};
  P.Present = Present;
  for (const auto &[Token, Value] : Values) {
    if (Value.empty() || Value.size() > models::TokenValueCapacity) {
      throw std::invalid_argument("a token holds 1 to " + std::to_string(models::TokenValueCapacity) + " bytes");
    }
    models::TokenPlan &T = P.Tokens[P.Count++];
    T.Token = Token;
    T.Readable = Unreadable.count(Token) == 0;
    T.Size = static_cast<UINT8>(Value.size());
    std::memcpy(T.Value, Value.data(), Value.size());
  }
  return P;
}

// The section keeps the shape board files have always had: values keyed by token number, and the
// unreadable ones named apart; both are read into the plan record.
void ReadTokenSection(const json &Value, const std::string &Path, BoardDescription &Board) {
  using namespace board_json;
  models::TokenStorePlan &T = Board.AcpiSetup.Tokens;
  ObjectReader R(Value, Path);
  if (R.Has("present")) {
    ReadField(models::FieldNamed(models::TokenStoreTable, "present"), R.Get("present"), R.PathOf("present"), &T, {});
  }
  std::map<uint32_t, std::vector<uint8_t>> Values = ValuesOf(T);
  std::set<uint32_t> Unreadable = UnreadableOf(T);
  if (R.Has("values")) {
    Values.clear();
    ObjectReader V(R.Get("values"), R.PathOf("values"));
    for (const auto &[Key, Item] : R.Get("values").items()) {
      std::string KeyPath = R.PathOf("values") + "." + Key;
      auto Token = static_cast<uint32_t>(ReadUnsigned(json(Key), KeyPath, 0xFFFFFFFF));
      auto Bytes = ReadHexBytes(Item, KeyPath, models::TokenValueCapacity);
      if (Bytes.empty()) {
        Fail(KeyPath, "a token holds at least one byte");
      }
      Values[Token] = Bytes;
      V.Has(Key);
    }
    V.Done();
  }
  if (R.Has("unreadable")) {
    const json &U = R.Get("unreadable");
    if (!U.is_array()) {
      Fail(R.PathOf("unreadable"), "expected an array of token numbers");
    }
    Unreadable.clear();
    for (size_t I = 0; I < U.size(); ++I) {
      Unreadable.insert(static_cast<uint32_t>(
          ReadUnsigned(U[I], R.PathOf("unreadable") + "[" + std::to_string(I) + "]", 0xFFFFFFFF)));
    }
  }
  R.Done();
  try {
    T = TokenStoreOf(Values, Unreadable, T.Present);
  } catch (const std::invalid_argument &E) {
    Fail(R.PathOf("values"), E.what());
  }
}

void WriteTokenSection(const BoardDescription &Board, json &Root) {
  const models::TokenStorePlan &T = Board.AcpiSetup.Tokens;
  json Values = json::object();
  for (const auto &[Token, Value] : ValuesOf(T)) {
    Values[HexValue(Token)] = Hex(Value.data(), Value.size());
  }
  json Unreadable = json::array();
  for (uint32_t Token : UnreadableOf(T)) {
    Unreadable.push_back(HexValue(Token));
  }
  Root["tokens"] = {{"present", T.Present}, {"values", Values}, {"unreadable", Unreadable}};
}

}  // namespace sim
