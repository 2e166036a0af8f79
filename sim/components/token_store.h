// The platform's token store behind TokenAccessProtocol: numbered values in TokenNamespaceGuid,
// taken from the board. Records every read and write with its arguments and outcome.
#pragma once

#include <map>
#include <vector>

#include "driver/platform/token_access_protocol.h"
#include "sim/components/component.h"

namespace sim {

class TokenStore : public BoardComponent {
 public:
  void Attach(Simulator &S) override;
  void Report(Simulator &S, nlohmann::json &Report) override;
  void RenderText(const nlohmann::json &Report, std::ostream &Out) override;

  struct Access {
    bool Write;
    UINTN Token;
    bool KnownNamespace;
    UINTN SizeIn;                // *Size on entry for a read, Size for a write
    std::vector<uint8_t> Value;  // the bytes stored into the caller's buffer, or written
    EFI_STATUS Status;
  };
  const std::vector<Access> &Accesses() const { return Log; }
  const std::map<uint32_t, std::vector<uint8_t>> &Values() const { return Current; }

 private:
  static EFI_STATUS EFIAPI GetTokenValue(TokenAccessProtocol *This, UINTN Token, EFI_GUID *NamespaceGuid,
                                         UINTN *Size, VOID *Buffer);
  static EFI_STATUS EFIAPI SetTokenValue(TokenAccessProtocol *This, UINTN Token, EFI_GUID *NamespaceGuid, UINTN Size,
                                         VOID *Buffer);

  TokenAccessProtocol Protocol{};
  std::map<uint32_t, std::vector<uint8_t>> Current;
  std::vector<Access> Log;
};

// Section "tokens" of the board file.
void ReadTokenSection(const nlohmann::json &Value, const std::string &Path, BoardDescription &Board);
void WriteTokenSection(const BoardDescription &Board, nlohmann::json &Root);

}  // namespace sim
