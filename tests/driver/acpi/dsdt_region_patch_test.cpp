// The DSDT region patch on iasl-built DSDTs (boards/acpi/*.asl) and on crafted tables where iasl
// cannot produce the case: which declaration is patched, which bytes change, the checksum, and
// the tables that must stay unchanged byte for byte.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "driver/acpi/shared_nvs_buffer.h"
#include "sim/components/acpi_support_component.h"
#include "sim/simulator.h"
#include "tests/support/boot_helpers.h"

namespace sim {
namespace {

using ::testing::ElementsAre;
using ::testing::SizeIs;

using Bytes = std::vector<uint8_t>;

Bytes Aml(const std::string &Name) {
  std::ifstream In(std::string(BOARD_AML_DIR) + "/" + Name + ".aml", std::ios::binary);
  EXPECT_TRUE(In.good()) << Name;
  return Bytes(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// Offsets of every "EXBU" in the image, in file order.
std::vector<size_t> NameSegs(const Bytes &T) {
  std::vector<size_t> Out;
  for (size_t P = 0; P + 4 <= T.size(); ++P) {
    if (std::memcmp(&T[P], "EXBU", 4) == 0) {
      Out.push_back(P);
    }
  }
  return Out;
}

bool Contains(const Bytes &T, const Bytes &Pattern) {
  return std::search(T.begin(), T.end(), Pattern.begin(), Pattern.end()) != T.end();
}

uint64_t Le(const Bytes &T, size_t At, unsigned Size) {
  uint64_t V = 0;
  for (unsigned I = 0; I < Size; ++I) V |= static_cast<uint64_t>(T[At + I]) << (8 * I);
  return V;
}

BoardDescription BoardWithDsdt(Bytes Dsdt, std::initializer_list<const char *> Steps = {"entry", "milestone-a"}) {
  BoardDescription B = BoardWithScript(Steps);
  B.AcpiSetup.Acpi.Dsdt = std::move(Dsdt);
  return B;
}

// A table of a header and Body, with a valid checksum; CreatorRevision gives the header's last bytes.
Bytes CraftedTable(const Bytes &Body, uint32_t CreatorRevision = 1) {
  Bytes T(36, 0);
  std::memcpy(T.data(), "DSDT", 4);
  uint32_t Length = static_cast<uint32_t>(36 + Body.size());
  for (int I = 0; I < 4; ++I) {
    T[4 + I] = static_cast<uint8_t>(Length >> (8 * I));
    T[32 + I] = static_cast<uint8_t>(CreatorRevision >> (8 * I));
  }
  T[8] = 2;
  T.insert(T.end(), Body.begin(), Body.end());
  T[9] = static_cast<uint8_t>(0x100 - AcpiByteSum(T.data(), T.size()));
  return T;
}

const Bytes Placeholder = {0x00,                          // RegionSpace: SystemMemory
                           0x0C, 0x00, 0x00, 0xFF, 0xFF,  // DWordPrefix 0xFFFF0000
                           0x0B, 0x55, 0xAA};             // WordPrefix 0xAA55

Bytes Cat(std::initializer_list<Bytes> Parts) {
  Bytes Out;
  for (const auto &P : Parts) Out.insert(Out.end(), P.begin(), P.end());
  return Out;
}
const Bytes DefOpRegion = {0x5B, 0x80};
const Bytes Exbu = {'E', 'X', 'B', 'U'};

// Checks the outcome of a boot: either exactly the declaration whose NameSeg is at Patched was
// rewritten (offset = the NVS page, length 14) with a valid checksum, or nothing changed at all.
void ExpectOutcome(Simulator &S, const Bytes &Before, std::optional<size_t> Patched, const std::string &Case) {
  Bytes After = S.Component<AcpiSupportComponent>()->CurrentDsdt(S);
  if (!Patched) {
    EXPECT_EQ(After, Before) << Case << ": the table must stay unchanged byte for byte";
    return;
  }
  size_t N = *Patched;
  for (size_t I = 0; I < After.size(); ++I) {
    bool Allowed = I == 9 || (I >= N + 6 && I <= N + 9) || (I >= N + 11 && I <= N + 12);
    if (!Allowed) {
      ASSERT_EQ(After[I], Before[I]) << Case << ": byte " << I << " changed";
    }
  }
  EXPECT_EQ(Le(After, N + 6, 4), SharedNvsAddress) << Case;
  EXPECT_EQ(Le(After, N + 11, 2), 14u) << Case;
  EXPECT_EQ(AcpiByteSum(After.data(), Le(After, 4, 4)), 0) << Case << ": checksum";
}

TEST(DsdtFixtures, DeclarationsUseTheEncodingsTheirCaseNeeds) {
  const Bytes PlaceholderArgs = Cat({Exbu, Placeholder});
  for (const char *Name : {"plain", "root_prefix", "parent_prefix", "reference_first", "two_scopes", "multi_segment",
                           "double_parent", "reference", "short_then_placeholder"}) {
    EXPECT_TRUE(Contains(Aml(Name), PlaceholderArgs)) << Name << " lacks the DWord/Word placeholders";
  }
  EXPECT_TRUE(Contains(Aml("no_region"), Cat({{'E', 'X', 'B', 'V'}, Placeholder})));
  // ZeroOp offset, BytePrefix length 14; QWordPrefix offset.
  EXPECT_TRUE(Contains(Aml("short_encoding"), Cat({Exbu, {0x00, 0x00, 0x0A, 0x0E}})));
  EXPECT_TRUE(Contains(Aml("qword_offset"), Cat({Exbu, {0x00, 0x0E, 0x00, 0x00, 0xFF, 0xFF, 0x01, 0, 0, 0, 0x0B}})));
}

TEST(DsdtRegionPatch, PatchesOnlyTheFirstRecognisedDeclaration) {
  struct Case {
    const char *Fixture;
    std::optional<size_t> PatchedOccurrence;  // index into the image's "EXBU" occurrences
  };
  const Case Cases[] = {
      {"plain", 0},
      {"reference", 0},
      {"root_prefix", 0},             // 5B 80 5C "EXBU"
      {"parent_prefix", 0},           // 5B 80 5E "EXBU"
      {"reference_first", 1},         // the Field's 5B 81 0B "EXBU" is passed over
      {"two_scopes", 0},              // the second declaration stays as it was
      {"multi_segment", std::nullopt},  // 5B 80 2F 03 "_SB_" "DEV0" "EXBU"
      {"double_parent", std::nullopt},  // 5B 80 5E 5E "EXBU"
      {"no_region", std::nullopt},
      {"short_encoding", std::nullopt},          // ZeroOp / BytePrefix: refused
      {"qword_offset", std::nullopt},            // QWordPrefix: refused
      {"short_then_placeholder", std::nullopt},  // the refused first match ends the search
  };
  for (const Case &C : Cases) {
    Bytes Before = Aml(C.Fixture);
    Simulator S(BoardWithDsdt(Before));
    S.Boot();
    std::optional<size_t> N;
    if (C.PatchedOccurrence) {
      N = NameSegs(Before).at(*C.PatchedOccurrence);
    }
    ExpectOutcome(S, Before, N, C.Fixture);
    EXPECT_THAT(S.Fw().Violations, SizeIs(0)) << C.Fixture;
  }
}

TEST(DsdtRegionPatch, WritesTheOffsetAsADwordAndTheLengthAsAWordThenTheChecksum) {
  Bytes Before = Aml("reference");
  Simulator S(BoardWithDsdt(Before));
  S.Boot();
  uint64_t D = S.Component<AcpiSupportComponent>()->DsdtAddress();
  size_t N = NameSegs(Before)[0];
  std::vector<std::tuple<uint64_t, unsigned, uint64_t>> Writes;
  for (const auto &R : S.Log().All()) {
    // Stores inside the DSDT only: the identity stamp, which runs first, writes the F segment.
    if (R.What == TraceRecord::Kind::MemWrite && R.Address >= D && R.Address < D + Before.size()) {
      Writes.emplace_back(R.Address - D, R.Width, R.Value);
    }
  }
  uint8_t Checksum = S.Memory().Ram(D)[9];
  EXPECT_THAT(Writes, ElementsAre(std::tuple(N + 6, 32u, SharedNvsAddress),  // RegionOffset value
                                  std::tuple(N + 11, 16u, 14u),              // RegionLen value
                                  std::tuple(9u, 8u, 0u),                    // checksum cleared
                                  std::tuple(9u, 8u, Checksum)));            // checksum stored
  // The walk stops at the first FADT: APIC, then FACP.
  EXPECT_THAT(S.Log().Calls("GetAcpiTable"), SizeIs(2));
}

TEST(DsdtRegionPatch, TwoRunsLeaveTheSameTableAsOne) {
  for (const char *Fixture : {"reference", "parent_prefix"}) {
    Simulator Once(BoardWithDsdt(Aml(Fixture)));
    Once.Boot();
    Bytes AfterOne = Once.Component<AcpiSupportComponent>()->CurrentDsdt(Once);
    Once.RunStep({"milestone-a"});
    EXPECT_EQ(Once.Component<AcpiSupportComponent>()->CurrentDsdt(Once), AfterOne) << Fixture;
  }
}

TEST(DsdtRegionPatch, LeavesTheTableUnchangedWhenItsInputsAreMissing) {
  struct Case {
    const char *Name;
    void (*Edit)(BoardDescription &);
    bool Patched;
  };
  const Case Cases[] = {
      {"no shared buffer", [](BoardDescription &B) { B.Faults.push_back({"AllocatePages", 1, EFI_OUT_OF_RESOURCES}); },
       false},
      {"no ACPI support protocol", [](BoardDescription &B) { B.AcpiSetup.Acpi.SupportProtocol = false; }, false},
      {"GetAcpiTable fails at index 0", [](BoardDescription &B) { B.Faults.push_back({"GetAcpiTable", 1, EFI_DEVICE_ERROR}); },
       false},
      {"GetAcpiTable fails before the FADT",
       [](BoardDescription &B) { B.Faults.push_back({"GetAcpiTable", 2, EFI_DEVICE_ERROR}); }, false},
      {"a failure after the FADT is never reached",
       [](BoardDescription &B) { B.Faults.push_back({"GetAcpiTable", 3, EFI_DEVICE_ERROR}); }, true},
      {"no FADT among the tables", [](BoardDescription &B) { B.AcpiSetup.Acpi.Tables = {"APIC", "DSDT"}; }, false},
      {"the FADT's Dsdt field is 0", [](BoardDescription &B) { B.AcpiSetup.Acpi.FadtDsdtField = 0; }, false},
      // A "FACP" whose Length ends before the Dsdt field is skipped, though the bytes after it hold
      // the DSDT's address; one that just holds the field is read.
      {"a FADT of a header only", [](BoardDescription &B) { B.AcpiSetup.Acpi.FadtLength = 36; }, false},
      {"a FADT ending inside its Dsdt field", [](BoardDescription &B) { B.AcpiSetup.Acpi.FadtLength = 43; }, false},
      {"a FADT just long enough for its Dsdt field", [](BoardDescription &B) { B.AcpiSetup.Acpi.FadtLength = 44; },
       true},
  };
  for (const Case &C : Cases) {
    Bytes Before = Aml("reference");
    BoardDescription B = BoardWithDsdt(Before);
    C.Edit(B);
    Simulator S(B);
    S.Boot();
    ExpectOutcome(S, Before, C.Patched ? std::optional<size_t>(NameSegs(Before)[0]) : std::nullopt, C.Name);
  }
}

TEST(DsdtRegionPatch, CraftedTablesAtTheEdgesOfTheBody) {
  struct Case {
    const char *Name;
    Bytes Table;
    std::optional<size_t> Patched;  // offset of the patched NameSeg
  };
  // The header's last two bytes (CreatorRevision bits 16-31) are 5B 80: a name at the very start of
  // the body then counts as declared, as the scan reads in front of the body.
  const uint32_t OpcodeInHeader = 0x805B0000;
  const Case Cases[] = {
      {"name at the body's start after a header ending in 5B 80", CraftedTable(Cat({Exbu, Placeholder}), OpcodeInHeader),
       36},
      {"name at the body's start after an ordinary header, declaration later",
       CraftedTable(Cat({Exbu, {0xA3}, DefOpRegion, Exbu, Placeholder})), 36 + 4 + 1 + 2},
      {"arguments end exactly at the table's end", CraftedTable(Cat({DefOpRegion, Exbu, Placeholder})), 38},
      {"table truncated inside the length's value",
       CraftedTable(Cat({DefOpRegion, Exbu, Bytes(Placeholder.begin(), Placeholder.end() - 1)})), std::nullopt},
      {"table truncated right after the name", CraftedTable(Cat({DefOpRegion, Exbu})), std::nullopt},
  };
  for (const Case &C : Cases) {
    Simulator S(BoardWithDsdt(C.Table));
    S.Boot();
    ExpectOutcome(S, C.Table, C.Patched, C.Name);
    EXPECT_THAT(S.Fw().Violations, SizeIs(0)) << C.Name;
  }
}

}  // namespace
}  // namespace sim
