// The platform's token store behind TokenAccessProtocol: numbered values in TokenNamespaceGuid.
// A read copies the token's value into the caller's buffer when the namespace is right, the token
// exists and is readable and the buffer is large enough; otherwise it fails and leaves the buffer
// as it was. A write replaces an existing token's value. Both are recorded and fault-injectable
// by member name.
#pragma once

#include "driver/platform/token_access_protocol.h"
#include "models/field_table.h"
#include "models/records.h"

namespace models {

constexpr UINTN TokenCapacity = 16;
constexpr UINTN TokenValueCapacity = 64;

struct TokenPlan {
  UINT32 Token;
  bool Readable;  // false: reads fail with EFI_DEVICE_ERROR and store nothing
  UINT8 Size;     // 1..TokenValueCapacity
  UINT8 Value[TokenValueCapacity];
};

// Board-file section "tokens".
struct TokenStorePlan {
  bool Present;  // the interface is installed
  UINTN Count;
  TokenPlan Tokens[TokenCapacity];
};

inline constexpr Field TokenFields[] = {
    UnsignedField("token", offsetof(TokenPlan, Token), 4, 0, 0xFFFFFFFF, 0, "the token's number"),
    FlagField("readable", offsetof(TokenPlan, Readable), true, "reads of it succeed"),
    UnsignedField("size", offsetof(TokenPlan, Size), 1, 1, TokenValueCapacity, 1, "its value's bytes"),
};
inline constexpr FieldTable TokenTable = TableOf(sizeof(TokenPlan), TokenFields);

inline constexpr Field TokenStoreFields[] = {
    FlagField("present", offsetof(TokenStorePlan, Present), true, "the configuration database is installed"),
    ListField("values", offsetof(TokenStorePlan, Tokens), offsetof(TokenStorePlan, Count), TokenTable, TokenCapacity,
              "tokens", "token values by number"),
};
inline constexpr FieldTable TokenStoreTable = TableOf(sizeof(TokenStorePlan), TokenStoreFields);
static_assert(WellFormed(TokenStoreTable));

struct TokenAccessRecord {
  bool Write;
  UINT64 Token;
  bool KnownNamespace;
  UINT64 SizeIn;    // *Size on entry for a read, Size for a write
  UINTN ValueSize;  // the bytes stored into the caller's buffer, or written
  UINT8 Value[TokenValueCapacity];
  EFI_STATUS Status;
};

class TokenStore {
 public:
  // Takes the board's tokens and installs the interface if the board has it.
  VOID Install(const TokenStorePlan &Plan);

  bool Installed() const { return InstallDone; }
  EFI_STATUS InstallStatus() const { return InstallResult; }
  const TokenStorePlan &Values() const { return Current; }
  const Records<TokenAccessRecord, 64> &Accesses() const { return Log; }

 private:
  static EFI_STATUS EFIAPI GetTokenValue(TokenAccessProtocol *This, UINTN Token, EFI_GUID *NamespaceGuid,
                                         UINTN *Size, VOID *Buffer);
  static EFI_STATUS EFIAPI SetTokenValue(TokenAccessProtocol *This, UINTN Token, EFI_GUID *NamespaceGuid, UINTN Size,
                                         VOID *Buffer);
  TokenPlan *Find(UINT64 Token);

  TokenAccessProtocol Protocol{};
  TokenStorePlan Current{};
  bool InstallDone = false;
  EFI_STATUS InstallResult = EFI_NOT_FOUND;
  Records<TokenAccessRecord, 64> Log;
};

}  // namespace models
