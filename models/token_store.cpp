#include "models/token_store.h"

#include "models/board_models.h"
#include "models/member_call.h"

namespace models {

VOID TokenStore::Install(const TokenStorePlan &Plan) {
  Current = Plan;
  Protocol.GetTokenValue = GetTokenValue;
  Protocol.SetTokenValue = SetTokenValue;
  if (Plan.Present) {
    EFI_HANDLE Handle = nullptr;
    InstallResult = env::InstallOnNewHandle(TokenAccessProtocolGuid, &Protocol, &Handle);
    InstallDone = !EFI_ERROR(InstallResult);
  }
}

// Returns the first match, so a later duplicate of a token number is never reached.
TokenPlan *TokenStore::Find(UINT64 Token) {
  for (UINTN I = 0; I < Current.Count; ++I) {
    if (Current.Tokens[I].Token == Token) return &Current.Tokens[I];
  }
  return nullptr;
}

EFI_STATUS EFIAPI TokenStore::GetTokenValue(TokenAccessProtocol *This, UINTN Token, EFI_GUID *NamespaceGuid,
                                            UINTN *Size, VOID *Buffer) {
  TokenStore &Self = env::Models().Tokens;
  MemberCall C(MemberId::GetTokenValue, __builtin_return_address(0), {U(This), Token, U(NamespaceGuid), U(Size), U(Buffer)});
  C.Guid(NamespaceGuid);
  if (Size != nullptr) C.In(*Size);
  TokenAccessRecord A{};
  A.Token = Token;
  A.KnownNamespace = NamespaceGuid != nullptr && GuidEquals(*NamespaceGuid, TokenNamespaceGuid);
  A.SizeIn = Size == nullptr ? 0 : *Size;
  A.Status = C.Serve([&]() -> EFI_STATUS {
    if (Size == nullptr || Buffer == nullptr) return EFI_INVALID_PARAMETER;
    TokenPlan *K = Self.Find(Token);
    if (!A.KnownNamespace || Token > 0xFFFFFFFF || K == nullptr) return EFI_NOT_FOUND;
    if (!K->Readable) return EFI_DEVICE_ERROR;
    if (*Size < K->Size) {
      *Size = K->Size;
      return EFI_BUFFER_TOO_SMALL;
    }
    CopyBytes(Buffer, K->Value, K->Size);
    CopyBytes(A.Value, K->Value, K->Size);
    A.ValueSize = K->Size;
    *Size = K->Size;
    return EFI_SUCCESS;
  });
  Self.Log.Add(A);
  return A.Status;
}

EFI_STATUS EFIAPI TokenStore::SetTokenValue(TokenAccessProtocol *This, UINTN Token, EFI_GUID *NamespaceGuid,
                                            UINTN Size, VOID *Buffer) {
  TokenStore &Self = env::Models().Tokens;
  MemberCall C(MemberId::SetTokenValue, __builtin_return_address(0), {U(This), Token, U(NamespaceGuid), Size, U(Buffer)});
  TokenAccessRecord A{};
  A.Write = true;
  A.Token = Token;
  A.KnownNamespace = NamespaceGuid != nullptr && GuidEquals(*NamespaceGuid, TokenNamespaceGuid);
  A.SizeIn = Size;
  if (Buffer != nullptr && Size <= TokenValueCapacity) {
    CopyBytes(A.Value, Buffer, Size);
    A.ValueSize = Size;
  }
  C.Guid(NamespaceGuid).Data(A.Value, A.ValueSize);
  A.Status = C.Serve([&]() -> EFI_STATUS {
    if (Buffer == nullptr || Size == 0 || Size > TokenValueCapacity) return EFI_INVALID_PARAMETER;
    TokenPlan *K = Self.Find(Token);
    if (!A.KnownNamespace || Token > 0xFFFFFFFF || K == nullptr) return EFI_NOT_FOUND;
    CopyBytes(K->Value, A.Value, Size);
    K->Size = static_cast<UINT8>(Size);
    return EFI_SUCCESS;
  });
  Self.Log.Add(A);
  return A.Status;
}

}  // namespace models
