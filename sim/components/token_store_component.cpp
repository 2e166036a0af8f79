// The token store component: the model serves the driver; the report lists its accesses and the
// values at the end.
#include "sim/components/token_store_component.h"

#include "sim/board/json_reader.h"
#include "sim/efi_names.h"
#include "sim/simulator.h"

namespace sim {

using nlohmann::json;

void TokenStoreComponent::Attach(Simulator &S) { S.Models().Tokens.Install(S.Plan().Tokens); }

void ReadTokenSection(const json &Value, const std::string &Path, BoardDescription &Board) {
  using namespace board_json;
  TokenStoreBoard &T = Board.AcpiSetup.Tokens;
  ObjectReader R(Value, Path);
  if (R.Has("present")) T.Present = ReadBool(R.Get("present"), R.PathOf("present"));
  if (R.Has("values")) {
    T.Values.clear();
    ObjectReader V(R.Get("values"), R.PathOf("values"));
    if (R.Get("values").size() > models::TokenCapacity) {
      Fail(R.PathOf("values"), "at most " + std::to_string(models::TokenCapacity) + " tokens");
    }
    for (const auto &[Key, Item] : R.Get("values").items()) {
      std::string KeyPath = R.PathOf("values") + "." + Key;
      auto Token = static_cast<uint32_t>(ReadUnsigned(json(Key), KeyPath, 0xFFFFFFFF));
      auto Bytes = ReadHexBytes(Item, KeyPath, models::TokenValueCapacity);
      if (Bytes.empty()) {
        Fail(KeyPath, "a token holds at least one byte");
      }
      T.Values[Token] = Bytes;
      V.Has(Key);
    }
    V.Done();
  }
  if (R.Has("unreadable")) {
    const json &U = R.Get("unreadable");
    if (!U.is_array()) {
      Fail(R.PathOf("unreadable"), "expected an array of token numbers");
    }
    T.Unreadable.clear();
    for (size_t I = 0; I < U.size(); ++I) {
      T.Unreadable.insert(static_cast<uint32_t>(
          ReadUnsigned(U[I], R.PathOf("unreadable") + "[" + std::to_string(I) + "]", 0xFFFFFFFF)));
    }
  }
  R.Done();
}

void WriteTokenSection(const BoardDescription &Board, json &Root) {
  const TokenStoreBoard &T = Board.AcpiSetup.Tokens;
  json Values = json::object();
  for (const auto &[Token, Value] : T.Values) {
    Values[HexValue(Token)] = Hex(Value.data(), Value.size());
  }
  json Unreadable = json::array();
  for (uint32_t Token : T.Unreadable) {
    Unreadable.push_back(HexValue(Token));
  }
  Root["tokens"] = {{"present", T.Present}, {"values", Values}, {"unreadable", Unreadable}};
}

}  // namespace sim
