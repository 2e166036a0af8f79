// The onboard LAN address capture: which controllers and Setup modes lead to a capture, the
// configuration and memory traffic of a capture (the command byte forced on and restored), and
// where the six bytes are read from for each kind of BAR.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driver/platform/hardware_access.h"
#include "driver/platform/setup_variable.h"
#include "sim/components/onboard_lan.h"
#include "sim/simulator.h"
#include "tests/support/boot_helpers.h"

namespace sim {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// One access as the controller sees it: a configuration register of 0:19.0 or a memory load.
struct Access {
  char Kind;  // 'r' config read, 'w' config write, 'm' memory read
  uint64_t Where;  // register, or physical address
  unsigned Width;
  uint32_t Value;  // written value (config writes only)
  bool operator==(const Access &O) const {
    return Kind == O.Kind && Where == O.Where && Width == O.Width && (Kind != 'w' || Value == O.Value);
  }
};
std::ostream &operator<<(std::ostream &Out, const Access &A) {
  return Out << A.Kind << A.Width << "@0x" << std::hex << A.Where << "=0x" << A.Value;
}
Access R(unsigned Width, uint64_t Reg) { return {'r', Reg, Width, 0}; }
Access W8(uint64_t Reg, uint32_t Value) { return {'w', Reg, 8, Value}; }
Access M8(uint64_t Address) { return {'m', Address, 8, 0}; }

// The accesses of the trace that reach 0:19.0 through the port pair, and all memory loads.
std::vector<Access> LanAccesses(Simulator &S) {
  std::vector<Access> Out;
  uint32_t Cf8 = 0;
  for (const auto &T : S.Log().All()) {
    if (T.What == TraceRecord::Kind::IoWrite && T.Address == 0xCF8) {
      Cf8 = static_cast<uint32_t>(T.Value);
    } else if ((T.What == TraceRecord::Kind::IoRead || T.What == TraceRecord::Kind::IoWrite) && T.Address >= 0xCFC &&
               (Cf8 & 0xFFFFFF00u) == 0x8000C800u) {
      Out.push_back({T.What == TraceRecord::Kind::IoRead ? 'r' : 'w', (Cf8 & 0xFC) | (T.Address - 0xCFC), T.Width,
                     static_cast<uint32_t>(T.Value)});
    } else if (T.What == TraceRecord::Kind::MemRead && !(T.Address >= 0xF0000 && T.Address < 0x100000)) {
      // (reads of the legacy F segment belong to the identity stamp, which runs first)
      Out.push_back(M8(T.Address));
      Out.back().Width = T.Width;
    }
  }
  return Out;
}

std::vector<uint8_t> SetupWithMode(uint8_t Mode, size_t Size = 1009) {
  std::vector<uint8_t> Bytes(Size, 0);
  for (size_t I = 0; I < Size; ++I) Bytes[I] = static_cast<uint8_t>(I * 7 + 3);  // every byte distinct from 0
  if (Size > OnboardLanModeOffset) Bytes[OnboardLanModeOffset] = Mode;
  return Bytes;
}

// The reference board at the first milestone, without the ACPI tables (their hook reads memory too).
BoardDescription LanBoard() {
  BoardDescription B = BoardWithScript({"entry", "milestone-a"});
  // The controller comes from the onboard LAN section, not from the board's PCI list.
  std::erase_if(B.Pci, [](const PciFunctionDescription &F) { return F.Location == PciLocation{0, 0x19, 0}; });
  B.AcpiSetup.Acpi.SupportProtocol = false;
  B.Setup = SetupWithMode(1);
  return B;
}

std::optional<std::vector<uint8_t>> StoredSetup(Simulator &S) {
  auto V = FindVariable(S, u"Setup", SetupVariableGuid);
  return V ? std::optional(V->Data) : std::nullopt;
}

// The stored record equals Original except bytes 181-186, which hold the controller's address.
void ExpectCaptured(Simulator &S, const std::vector<uint8_t> &Original, const std::string &Case) {
  auto Stored = StoredSetup(S);
  ASSERT_TRUE(Stored.has_value()) << Case;
  ASSERT_THAT(*Stored, SizeIs(1009)) << Case;
  const auto &Address = S.Board().AcpiSetup.OnboardLan.StationAddress;
  for (size_t I = 0; I < 1009; ++I) {
    uint8_t Want = I >= 181 && I < 187 ? Address[I - 181] : Original[I];
    ASSERT_EQ((*Stored)[I], Want) << Case << ": byte " << I;
  }
  auto Writes = S.Log().Calls("SetVariable");
  ASSERT_THAT(Writes, SizeIs(2)) << Case;  // "GNVS_PTR", "Setup"
  EXPECT_EQ(Writes[1].Args[2], 7u) << Case;
  EXPECT_EQ(Writes[1].Args[3], 1009u) << Case;
}

TEST(OnboardLanAddress, CapturesOnlyFromAnIntelEthernetControllerInMode1Or2) {
  struct Case {
    const char *Name;
    uint16_t Vendor;
    uint32_t Class;
    bool Present;
    std::optional<std::vector<uint8_t>> Setup;
    bool Captured;
  };
  const Case Cases[] = {
      {"mode 1", 0x8086, 0x020000, true, SetupWithMode(1), true},
      {"mode 2", 0x8086, 0x020000, true, SetupWithMode(2), true},
      {"another network controller", 0x8086, 0x028000, true, SetupWithMode(1), false},
      {"another programming interface", 0x8086, 0x020001, true, SetupWithMode(1), false},
      {"another vendor", 0x10EC, 0x020000, true, SetupWithMode(1), false},
      {"no controller", 0x8086, 0x020000, false, SetupWithMode(1), false},
      {"mode 0", 0x8086, 0x020000, true, SetupWithMode(0), false},
      {"mode 3", 0x8086, 0x020000, true, SetupWithMode(3), false},
      {"no Setup", 0x8086, 0x020000, true, std::nullopt, false},
      {"a Setup of 1010 bytes", 0x8086, 0x020000, true, SetupWithMode(1, 1010), false},
  };
  for (const Case &C : Cases) {
    BoardDescription B = LanBoard();
    B.AcpiSetup.OnboardLan.VendorId = C.Vendor;
    B.AcpiSetup.OnboardLan.ClassCode = C.Class;
    B.AcpiSetup.OnboardLan.Revision = 0x5A;  // ignored
    B.AcpiSetup.OnboardLan.Present = C.Present;
    B.Setup = C.Setup;
    Simulator S(B);
    S.Boot();
    if (C.Captured) {
      ExpectCaptured(S, *C.Setup, C.Name);
      continue;
    }
    // Beyond the identification reads, no access at all, and the record is not written.
    EXPECT_THAT(LanAccesses(S), ElementsAreArray({R(32, 0x00), R(32, 0x08)})) << C.Name;
    EXPECT_EQ(StoredSetup(S), C.Setup) << C.Name;
    EXPECT_THAT(S.Log().Calls("SetVariable"), SizeIs(1)) << C.Name;
  }
}

TEST(OnboardLanAddress, ForcesMemoryDecodingOnlyAroundTheCopyAndRestoresTheCommandByte) {
  struct Case {
    uint16_t Command;
    uint8_t Enabled;
  };
  for (const Case &C : {Case{0x00, 0x02}, Case{0x06, 0x06}, Case{0x04, 0x06}, Case{0x0407, 0x07}}) {
    BoardDescription B = LanBoard();
    B.AcpiSetup.OnboardLan.Command = C.Command;
    Simulator S(B);
    S.Boot();
    const uint8_t Low = C.Command & 0xFF;
    EXPECT_THAT(LanAccesses(S), ElementsAreArray({
                                    R(32, 0x00),         // vendor and device
                                    R(32, 0x08),         // revision and class code
                                    R(8, 0x04),          // command, low byte
                                    W8(0x04, C.Enabled),  // memory space enabled
                                    R(32, 0x10),         // BAR0
                                    M8(0xFE000040), M8(0xFE000041), M8(0xFE000042),  // station address
                                    M8(0xFE000043), M8(0xFE000044), M8(0xFE000045),
                                    W8(0x04, Low),  // the byte read, written back
                                }))
        << "command " << C.Command;
    EXPECT_EQ(S.Pci().Find(OnboardLanLocation)->Read(0x04, 2), C.Command);
    ExpectCaptured(S, *B.Setup, "command " + std::to_string(C.Command));
  }
}

TEST(OnboardLanAddress, ReadsFromTheBarsMemoryBaseForEveryKindOfBar) {
  struct Case {
    const char *Name;
    uint32_t Bar0, Bar1;
    std::optional<uint64_t> Base;  // where the six reads start (less 0x40); none: no copy
  };
  const Case Cases[] = {
      {"32-bit, non-prefetchable", 0xFE000000, 0, 0xFE000000},
      {"32-bit, prefetchable: the flag bits are not address", 0xFE000008, 0, 0xFE000000},
      {"64-bit below 4 GiB", 0xFE00000C, 0, 0xFE000000},
      {"64-bit above 4 GiB", 0xFE000004, 0x40, 0x40FE000000},
      {"64-bit with a zero lower half", 0x00000004, 0x1, 0x100000000},
      {"I/O space", 0x0000E001, 0, std::nullopt},
      {"unassigned", 0x00000000, 0, std::nullopt},
  };
  for (const Case &C : Cases) {
    BoardDescription B = LanBoard();
    B.AcpiSetup.OnboardLan.Bar0 = C.Bar0;
    B.AcpiSetup.OnboardLan.Bar1 = C.Bar1;
    Simulator S(B);
    S.Boot();
    std::vector<Access> Want = {R(32, 0x00), R(32, 0x08), R(8, 0x04), W8(0x04, 0x02), R(32, 0x10)};
    if ((C.Bar0 & 7) == 4) {
      Want.push_back(R(32, 0x14));  // the upper half, right after BAR0
    }
    for (int I = 0; C.Base && I < 6; ++I) {
      Want.push_back(M8(*C.Base + 0x40 + I));
    }
    Want.push_back(W8(0x04, 0x00));
    EXPECT_THAT(LanAccesses(S), ElementsAreArray(Want)) << C.Name;
    if (C.Base) {
      ExpectCaptured(S, *B.Setup, C.Name);
    } else {
      EXPECT_EQ(StoredSetup(S), B.Setup) << C.Name << ": the record must not be written";
      EXPECT_THAT(S.Log().Calls("SetVariable"), SizeIs(1)) << C.Name;
    }
    EXPECT_THAT(S.Fw().Violations, IsEmpty()) << C.Name;
  }
}

TEST(OnboardLanAddress, AControllerReadWithoutMemoryDecodingGivesAllOnes) {
  // The fixture's window decodes only while command bit 1 is set: a load there otherwise is unmapped.
  BoardDescription B = LanBoard();
  B.Script = {{"entry"}};
  Simulator S(B);
  S.Boot();
  uint8_t Off = 0;
  (void)S.Fw().RunAs(ImageOwner::Driver, [&] { return Off = PhysRead8(0xFE000040); });
  EXPECT_EQ(Off, 0xFF);
  EXPECT_THAT(S.Fw().Violations, SizeIs(1));
}

}  // namespace
}  // namespace sim
