// The token store. A read copies the token's value into the caller's buffer when the namespace is
// TokenNamespaceGuid, the token exists and is readable and the buffer is large enough; otherwise
// it fails and leaves the buffer as it was. A write replaces an existing token's value. Both are
// traced and fault-injectable by member name.
#include "sim/components/token_store.h"

#include <cstring>

#include "sim/board/json_reader.h"
#include "sim/efi_names.h"
#include "sim/simulator.h"

namespace sim {

using nlohmann::json;

void TokenStore::Attach(Simulator &S) {
  const TokenStoreBoard &B = S.Board().AcpiSetup.Tokens;
  Current = B.Values;
  Protocol.GetTokenValue = GetTokenValue;
  Protocol.SetTokenValue = SetTokenValue;
  if (B.Present) {
    EFI_HANDLE H = nullptr;
    (void)S.Fw().InstallProtocolInterface(&H, TokenAccessProtocolGuid, &Protocol);
  }
}

EFI_STATUS EFIAPI TokenStore::GetTokenValue(TokenAccessProtocol *This, UINTN Token, EFI_GUID *NamespaceGuid,
                                            UINTN *Size, VOID *Buffer) {
  Simulator &S = Simulator::Active();
  TokenStore *Self = S.Component<TokenStore>();
  TraceRecord R;
  R.Name = "GetTokenValue";
  R.Context = S.Fw().CodeContext;
  R.Args = {reinterpret_cast<uint64_t>(This), Token, reinterpret_cast<uint64_t>(NamespaceGuid),
            reinterpret_cast<uint64_t>(Size), reinterpret_cast<uint64_t>(Buffer)};
  R.Detail = HexValue(Token) + ", *Size=" + (Size == nullptr ? std::string("NULL") : std::to_string(*Size));
  if (NamespaceGuid != nullptr) {
    R.Guid = *NamespaceGuid;
  }
  size_t At = S.Log().Add(std::move(R));
  Access A{false, Token, NamespaceGuid != nullptr && GuidEquals(*NamespaceGuid, TokenNamespaceGuid),
           Size == nullptr ? 0 : *Size, {}, EFI_SUCCESS};
  A.Status = S.Fw().RunAs(ImageOwner::Firmware, [&]() -> EFI_STATUS {
    if (auto Fault = S.Fw().Faults.Next("GetTokenValue")) {
      S.Log().At(At).Injected = true;
      return *Fault;
    }
    if (Size == nullptr || Buffer == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    auto It = Self->Current.find(static_cast<uint32_t>(Token));
    if (!A.KnownNamespace || Token > 0xFFFFFFFF || It == Self->Current.end()) {
      return EFI_NOT_FOUND;
    }
    if (S.Board().AcpiSetup.Tokens.Unreadable.count(It->first) != 0) {
      return EFI_DEVICE_ERROR;
    }
    if (*Size < It->second.size()) {
      *Size = It->second.size();
      return EFI_BUFFER_TOO_SMALL;
    }
    std::memcpy(Buffer, It->second.data(), It->second.size());
    *Size = It->second.size();
    A.Value = It->second;
    return EFI_SUCCESS;
  });
  S.Log().At(At).Status = A.Status;
  if (!A.Value.empty()) {
    S.Log().At(At).Detail += " -> " + Hex(A.Value.data(), A.Value.size());
  }
  Self->Log.push_back(A);
  return A.Status;
}

EFI_STATUS EFIAPI TokenStore::SetTokenValue(TokenAccessProtocol *This, UINTN Token, EFI_GUID *NamespaceGuid,
                                            UINTN Size, VOID *Buffer) {
  Simulator &S = Simulator::Active();
  TokenStore *Self = S.Component<TokenStore>();
  TraceRecord R;
  R.Name = "SetTokenValue";
  R.Context = S.Fw().CodeContext;
  R.Args = {reinterpret_cast<uint64_t>(This), Token, reinterpret_cast<uint64_t>(NamespaceGuid), Size,
            reinterpret_cast<uint64_t>(Buffer)};
  Access A{true, Token, NamespaceGuid != nullptr && GuidEquals(*NamespaceGuid, TokenNamespaceGuid), Size, {},
           EFI_SUCCESS};
  if (Buffer != nullptr && Size <= 64) {
    const auto *P = static_cast<const uint8_t *>(Buffer);
    A.Value.assign(P, P + Size);
  }
  R.Detail = HexValue(Token) + ", " + std::to_string(Size) + ", " + Hex(A.Value.data(), A.Value.size());
  R.Data = A.Value;
  if (NamespaceGuid != nullptr) {
    R.Guid = *NamespaceGuid;
  }
  size_t At = S.Log().Add(std::move(R));
  A.Status = S.Fw().RunAs(ImageOwner::Firmware, [&]() -> EFI_STATUS {
    if (auto Fault = S.Fw().Faults.Next("SetTokenValue")) {
      S.Log().At(At).Injected = true;
      return *Fault;
    }
    if (Buffer == nullptr || Size == 0 || Size > 64) {
      return EFI_INVALID_PARAMETER;
    }
    auto It = Self->Current.find(static_cast<uint32_t>(Token));
    if (!A.KnownNamespace || Token > 0xFFFFFFFF || It == Self->Current.end()) {
      return EFI_NOT_FOUND;
    }
    It->second = A.Value;
    return EFI_SUCCESS;
  });
  S.Log().At(At).Status = A.Status;
  Self->Log.push_back(A);
  return A.Status;
}

void TokenStore::Report(Simulator &S, json &Out) {
  json Accesses = json::array();
  for (const auto &A : Log) {
    Accesses.push_back({{"access", A.Write ? "write" : "read"},
                        {"token", HexValue(A.Token)},
                        {"namespace_ok", A.KnownNamespace},
                        {"size", A.SizeIn},
                        {"value", Hex(A.Value.data(), A.Value.size())},
                        {"status", StatusName(A.Status)}});
  }
  json Values = json::object();
  for (const auto &[Token, Value] : Current) {
    Values[HexValue(Token)] = Hex(Value.data(), Value.size());
  }
  Out["tokens"] = {{"present", S.Board().AcpiSetup.Tokens.Present}, {"accesses", Accesses}, {"values_at_end", Values}};
}

void TokenStore::RenderText(const json &Report, std::ostream &Out) {
  if (!Report.contains("tokens")) {
    // Without the section nothing is printed, not even the heading; a store that is not installed
    // still has a section and is marked in the heading.
    return;
  }
  const json &T = Report["tokens"];
  Out << "\nToken store" << (T["present"].get<bool>() ? "" : " (not installed)") << ":\n";
  if (T["accesses"].empty()) Out << "  no reads or writes\n";
  for (const auto &A : T["accesses"]) {
    Out << "  " << A["access"].get<std::string>() << " token " << A["token"].get<std::string>() << ", size "
        << A["size"] << (A["namespace_ok"].get<bool>() ? "" : ", foreign namespace") << ": "
        << (A["value"].get<std::string>().empty() ? "-" : A["value"].get<std::string>()) << " -> "
        << A["status"].get<std::string>() << "\n";
  }
  Out << "  values at the end:";
  // A JSON object keeps its keys in text order, not numeric order, so 0x10 is printed before 0x2.
  for (const auto &[Token, Value] : T["values_at_end"].items()) Out << " " << Token << "=" << Value.get<std::string>();
  Out << "\n";
}

void ReadTokenSection(const json &Value, const std::string &Path, BoardDescription &Board) {
  using namespace board_json;
  TokenStoreBoard &T = Board.AcpiSetup.Tokens;
  ObjectReader R(Value, Path);
  if (R.Has("present")) T.Present = ReadBool(R.Get("present"), R.PathOf("present"));
  if (R.Has("values")) {
    T.Values.clear();
    ObjectReader V(R.Get("values"), R.PathOf("values"));
    for (const auto &[Key, Item] : R.Get("values").items()) {
      std::string KeyPath = R.PathOf("values") + "." + Key;
      auto Token = static_cast<uint32_t>(ReadUnsigned(json(Key), KeyPath, 0xFFFFFFFF));
      auto Bytes = ReadHexBytes(Item, KeyPath, 64);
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

// Writes the same three keys that ReadTokenSection takes, including empty lists, so reading the
// result back replaces both lists instead of keeping earlier ones.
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
