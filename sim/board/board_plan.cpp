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

}  // namespace

models::BoardPlan MakeBoardPlan(const BoardDescription &Board) {
  models::BoardPlan Plan{};
  Plan.Tokens = TokenStorePlanOf(Board.AcpiSetup.Tokens);
  Plan.Services = {Board.AcpiSetup.PlatformServices.Present, Board.AcpiSetup.PlatformServices.InvokeServiceStatus};
  return Plan;
}

}  // namespace sim
