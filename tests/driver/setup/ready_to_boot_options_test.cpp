// The ready-to-boot option adjustments: which tokens are read and written and when the platform
// service is called, for the token values, unreadable tokens, Setup byte 509 and absent interfaces.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driver/platform/setup_variable.h"
#include "sim/components/platform_services_component.h"
#include "sim/components/token_store_component.h"
#include "sim/simulator.h"
#include "tests/support/boot_helpers.h"

namespace sim {
namespace {

using ::testing::ElementsAreArray;
using ::testing::SizeIs;

// Boots a simulated board through ready-to-boot and compares the token store's access log, in
// order, with a hand-written list. Read and Write build the expected entries, while the tests
// convert the store's own records into the same type, so one equality serves both sides. A table
// varies tokens, Setup and interfaces one scenario at a time. The other tests pin what the table
// relies on or cannot show: a failed read leaves the buffer alone, and a second signal in the same
// boot sees the token already reset.
struct TokenAccess {
  bool Write;
  UINTN Token;
  std::vector<uint8_t> Value;  // for a write
  // Value counts only for writes: an expected Read carries no bytes, while a recorded read may
  // carry some, so comparing them would make matching reads differ.
  bool operator==(const TokenAccess &O) const {
    return Write == O.Write && Token == O.Token && (!Write || Value == O.Value);
  }
};
std::ostream &operator<<(std::ostream &Out, const TokenAccess &A) {
  return Out << (A.Write ? "write " : "read ") << std::hex << A.Token;
}
TokenAccess Read(UINTN Token) { return {false, Token, {}}; }
TokenAccess Write(UINTN Token, uint8_t Value) { return {true, Token, {Value}}; }

// Every byte but the option is 0, so a service call can only come from that byte. The size matters
// too: the 1010-byte case holds 1 everywhere and still expects no call.
std::vector<uint8_t> SetupWith509(uint8_t Value) {
  std::vector<uint8_t> Bytes(1009, 0);
  Bytes[ReadyToBootOptionOffset] = Value;
  return Bytes;
}

TEST(ReadyToBootOptions, TokensAndTheServiceCallFollowTheTokenValuesAndTheSetupOption) {
  struct Case {
    const char *Name;
    std::map<uint32_t, std::vector<uint8_t>> Tokens;
    std::set<uint32_t> Unreadable;
    std::optional<std::vector<uint8_t>> Setup;
    void (*Edit)(BoardDescription &);
    std::vector<TokenAccess> Accesses;
    bool ServiceCalled;
  };
  auto None = [](BoardDescription &) {};
  const std::map<uint32_t, std::vector<uint8_t>> Reference = {{0x2482, {0}}, {0x661, {2}}};
  const Case Cases[] = {
      {"reference", Reference, {}, SetupWith509(1), None, {Read(0x2482), Read(0x661), Write(0x661, 0)}, true},
      {"option off", Reference, {}, SetupWith509(0), None, {Read(0x2482), Read(0x661), Write(0x661, 0)}, false},
      {"option 0xFF", Reference, {}, SetupWith509(0xFF), None, {Read(0x2482), Read(0x661), Write(0x661, 0)}, true},
      {"gate token 1", {{0x2482, {1}}, {0x661, {2}}}, {}, SetupWith509(1), None, {Read(0x2482)}, false},
      {"gate token unreadable: its preset 1 stands", Reference, {0x2482}, SetupWith509(1), None, {Read(0x2482)}, false},
      {"gate token absent", {{0x661, {2}}}, {}, SetupWith509(1), None, {Read(0x2482)}, false},
      {"option token 1", {{0x2482, {0}}, {0x661, {1}}}, {}, SetupWith509(1), None, {Read(0x2482), Read(0x661)}, true},
      {"option token 3", {{0x2482, {0}}, {0x661, {3}}}, {}, SetupWith509(1), None, {Read(0x2482), Read(0x661)}, true},
      {"option token unreadable: its preset 0 stands", Reference, {0x661}, SetupWith509(1), None,
       {Read(0x2482), Read(0x661)}, true},
      {"a failed token write", Reference, {}, SetupWith509(1),
       [](BoardDescription &B) { B.Faults.push_back({"SetTokenValue", 0, EFI_DEVICE_ERROR}); },
       {Read(0x2482), Read(0x661), Write(0x661, 0)}, true},
      {"no Setup", Reference, {}, std::nullopt, None, {Read(0x2482), Read(0x661), Write(0x661, 0)}, false},
      {"a Setup of 1010 bytes", Reference, {}, std::vector<uint8_t>(1010, 1), None,
       {Read(0x2482), Read(0x661), Write(0x661, 0)}, false},
      {"no token store", Reference, {}, SetupWith509(1),
       [](BoardDescription &B) { B.AcpiSetup.Tokens.Present = false; }, {}, false},
      {"no platform services", Reference, {}, SetupWith509(1),
       [](BoardDescription &B) { B.AcpiSetup.PlatformServices.Present = false; },
       {Read(0x2482), Read(0x661), Write(0x661, 0)}, false},
  };
  // Every case runs and reports under its own name: nothing in the loop ends the test early.
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    BoardDescription B = BoardWithScript({"entry", "ready-to-boot"});
    B.AcpiSetup.Tokens = TokenStoreOf(C.Tokens, C.Unreadable);
    B.Setup = C.Setup;
    C.Edit(B);
    Simulator S(B);
    S.Boot();
    std::vector<TokenAccess> Seen;
    for (const auto &A : S.Models().Tokens.Accesses()) {
      Seen.push_back({A.Write, A.Token, {A.Value, A.Value + A.ValueSize}});
      EXPECT_TRUE(A.KnownNamespace);
      EXPECT_EQ(A.SizeIn, 1u);
    }
    EXPECT_THAT(Seen, ElementsAreArray(C.Accesses));
    const auto &Calls = S.Models().Services.Calls();
    EXPECT_EQ(Calls.Count(), C.ServiceCalled ? 1u : 0u);
    if (C.ServiceCalled && Calls.Count() != 0) {
      EXPECT_THAT(Calls[0].Request, ::testing::Each(0)) << "every request byte is 0";
      EXPECT_EQ(Calls[0].Flag, TRUE);
    }
    // "Setup" is read only once the gate token reads 0.
    EXPECT_THAT(S.Log().Calls("GetVariable"), SizeIs(C.Accesses.size() > 1 ? 1 : 0));
    EXPECT_THAT(S.Fw().Violations, SizeIs(0));
  }
}

TEST(ReadyToBootOptions, AnUnreadableTokenLeavesTheCallersBufferAsItWas) {
  // The store's own rule, on which the presets rely: a failed read stores nothing.
  BoardDescription B = BoardWithScript({"entry"});
  B.AcpiSetup.Tokens = TokenStoreOf({{0x2482, {0x00}}, {0x661, {0x02}}}, {0x661});
  Simulator S(B);
  S.Boot();
  VOID *Interface = nullptr;
  ASSERT_EQ(S.Fw().LocateProtocol(&TokenAccessProtocolGuid, nullptr, &Interface), EFI_SUCCESS);
  auto *Tokens = static_cast<TokenAccessProtocol *>(Interface);
  EFI_GUID Namespace = TokenNamespaceGuid;
  EFI_GUID Other = SetupVariableGuid;
  struct Case {
    UINTN Token;
    EFI_GUID *Guid;
    EFI_STATUS Status;
    uint8_t Value;
  };
  for (const Case &C : {Case{0x661, &Namespace, EFI_DEVICE_ERROR, 0xA5}, Case{0x2482, &Other, EFI_NOT_FOUND, 0xA5},
                        Case{0x1234, &Namespace, EFI_NOT_FOUND, 0xA5}, Case{0x2482, &Namespace, EFI_SUCCESS, 0x00}}) {
    uint8_t Value = 0xA5;
    UINTN Size = 1;
    EXPECT_EQ(Tokens->GetTokenValue(Tokens, C.Token, C.Guid, &Size, &Value), C.Status) << C.Token;
    EXPECT_EQ(Value, C.Value) << C.Token;
  }
}

// The first signal reads 2 from 0x661 and writes 0. The second reads that 0, so it skips the
// write, but the Setup option still holds and the service is called again: five accesses, two
// calls.
TEST(ReadyToBootOptions, EachBootAttemptCallsTheServiceButResetsTheTokenOnce) {
  Simulator S(BoardWithScript({"entry", "ready-to-boot", "ready-to-boot"}));
  S.Boot();
  std::vector<TokenAccess> Seen;
  for (const auto &A : S.Models().Tokens.Accesses()) Seen.push_back({A.Write, A.Token, {A.Value, A.Value + A.ValueSize}});
  EXPECT_THAT(Seen, ElementsAreArray({Read(0x2482), Read(0x661), Write(0x661, 0), Read(0x2482), Read(0x661)}));
  EXPECT_EQ(S.Models().Services.Calls().Count(), 2u);
}

}  // namespace
}  // namespace sim
