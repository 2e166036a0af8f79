#include "sim/board/board_plan.h"

#include <cstring>
#include <stdexcept>

namespace sim {

namespace {

models::TokenStorePlan TokenStorePlanOf(const TokenStoreBoard &Board) {
  models::TokenStorePlan P{};
  P.Present = Board.Present;
  if (Board.Values.size() > models::TokenCapacity) {
    throw std::invalid_argument("tokens: at most " + std::to_string(models::TokenCapacity) + " tokens");
  }
  for (const auto &[Token, Value] : Board.Values) {
    if (Value.empty() || Value.size() > models::TokenValueCapacity) {
      throw std::invalid_argument("tokens: a token holds 1 to " + std::to_string(models::TokenValueCapacity) +
                                  " bytes");
    }
    models::TokenPlan &T = P.Tokens[P.Count++];
    T.Token = Token;
    T.Readable = Board.Unreadable.count(Token) == 0;
    T.Size = static_cast<UINT8>(Value.size());
    std::memcpy(T.Value, Value.data(), Value.size());
  }
  return P;
}

models::AcpiPlan AcpiPlanOf(const AcpiBoard &Board) {
  models::AcpiPlan P{};
  P.Support = Board.SupportProtocol;
  P.Dsdt = Board.Dsdt.data();
  P.DsdtSize = Board.Dsdt.size();
  if (Board.Tables.size() > models::AcpiTableCapacity) {
    throw std::invalid_argument("acpi: at most " + std::to_string(models::AcpiTableCapacity) + " tables");
  }
  for (const std::string &Signature : Board.Tables) {
    if (Signature.size() != 4) throw std::invalid_argument("acpi: a signature has four characters");
    std::memcpy(P.Signatures[P.TableCount++], Signature.data(), 4);
  }
  P.HasFadtDsdt = Board.FadtDsdtField.has_value();
  P.FadtDsdt = Board.FadtDsdtField.value_or(0);
  return P;
}

}  // namespace

models::BoardPlan MakeBoardPlan(const BoardDescription &Board) {
  models::BoardPlan Plan{};
  Plan.Acpi = AcpiPlanOf(Board.AcpiSetup.Acpi);
  Plan.Tokens = TokenStorePlanOf(Board.AcpiSetup.Tokens);
  Plan.Services = {Board.AcpiSetup.PlatformServices.Present, Board.AcpiSetup.PlatformServices.InvokeServiceStatus};
  return Plan;
}

}  // namespace sim
