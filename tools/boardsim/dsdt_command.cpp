// boardsim dsdt patch / find. The AML file is loaded as the DSDT of a simulated board, so that the
// driver's FindOpRegion, its encoding check and its patch run unchanged on the table in simulated
// memory; the result is read back from there. Nothing is written unless the patch succeeded.
#include "tools/boardsim/dsdt_command.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>

#include "driver/acpi/dsdt_region_patch.h"
#include "sim/components/acpi_support.h"
#include "sim/efi_names.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint64_t MaxAmlFile = 64ull << 20;

int Usage() {
  std::cerr << "usage: boardsim dsdt patch IN.aml OUT.aml --address ADDRESS\n"
               "       boardsim dsdt find IN.aml\n";
  return 2;
}

bool LoadAml(const std::string &Path, Bytes &Image) {
  std::ifstream In(Path, std::ios::binary);
  if (!In) {
    std::cerr << "boardsim: " << Path << ": cannot be read\n";
    return false;
  }
  Image.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  try {
    if (Image.size() > MaxAmlFile) {
      throw std::runtime_error("larger than 64 MiB");
    }
    sim::CheckAmlImage(Image);
  } catch (const std::runtime_error &E) {
    std::cerr << "boardsim: " << Path << ": refused: " << E.what() << "\n";
    return false;
  }
  return true;
}

// A board that holds Image as its DSDT in RAM large enough for it, and runs no script.
sim::BoardDescription BoardFor(const Bytes &Image) {
  sim::BoardDescription B = sim::ReferenceBoard();
  B.Script.clear();
  B.AcpiSetup.Acpi.Dsdt = Image;
  uint64_t Need = (Image.size() + (1u << 20) + EFI_PAGE_SIZE - 1) / EFI_PAGE_SIZE * EFI_PAGE_SIZE;
  if (Need > B.RamSize) {
    B.RamSize = Need;
  }
  return B;
}

std::string Offsets(uint64_t First, unsigned Count) {
  return "bytes " + std::to_string(First) + "-" + std::to_string(First + Count - 1);
}

struct Found {
  EFI_STATUS Status;
  uint64_t Opcode = 0, NameString = 0, Arguments = 0;
};

Found FindIn(sim::Simulator &S) {
  uint64_t D = S.Component<sim::AcpiSupport>()->DsdtAddress();
  OpRegionMatch Match{};
  Found F{S.Fw().RunAs(sim::ImageOwner::Driver, [&] { return FindSharedRegionDeclaration(D, &Match); })};
  if (F.Status != EFI_NOT_FOUND) {
    F.Opcode = reinterpret_cast<uint64_t>(Match.Opcode) - D;
    F.NameString = reinterpret_cast<uint64_t>(Match.NameString) - D;
    F.Arguments = reinterpret_cast<uint64_t>(Match.Arguments) - D;
  }
  return F;
}

std::string Refusal(const std::string &In, const Found &F, const Bytes &Image) {
  if (F.Status == EFI_NOT_FOUND) {
    return In + ": no \"EXBU\" OperationRegion declaration found";
  }
  uint64_t Length = Image[4] | Image[5] << 8 | Image[6] << 16 | static_cast<uint64_t>(Image[7]) << 24;
  if (F.Arguments + SharedRegionArgumentLength > Length) {
    return In + ": the \"EXBU\" declaration at byte " + std::to_string(F.Opcode) +
           " runs past the table's end; it is not rewritten";
  }
  return In + ": the \"EXBU\" declaration at byte " + std::to_string(F.Opcode) + " holds " +
         sim::Hex(&Image[F.Arguments], SharedRegionArgumentLength) +
         " after its name, not a DWord offset and a Word length; it is not rewritten";
}

int Find(const std::string &In) {
  Bytes Image;
  if (!LoadAml(In, Image)) {
    return 1;
  }
  sim::Simulator S(BoardFor(Image));
  Found F = FindIn(S);
  if (F.Status == EFI_NOT_FOUND) {
    std::cout << Refusal(In, F, Image) << "\n";
    return 1;
  }
  char Prefix = static_cast<char>(Image[F.NameString]);
  std::cout << "FindOpRegion matched \"EXBU\": Opcode at byte " << F.Opcode << ", NameString at byte " << F.NameString
            << (Prefix == '\\' || Prefix == '^' ? std::string(" (prefix '") + Prefix + "')" : std::string())
            << ", Arguments at byte " << F.Arguments << "\n";
  if (EFI_ERROR(F.Status)) {
    std::cout << Refusal(In, F, Image) << "\n";
    return 1;
  }
  std::cout << "would write: region offset at " << Offsets(F.Arguments + SharedRegionOffsetValueAt, 4)
            << ", region length at " << Offsets(F.Arguments + SharedRegionLengthValueAt, 2) << ", checksum at byte 9\n";
  return 0;
}

int Patch(const std::string &In, const std::string &Out, const std::string &AddressText) {
  char *End = nullptr;
  errno = 0;
  unsigned long long Address = std::strtoull(AddressText.c_str(), &End, 0);
  if (AddressText.empty() || *End != 0 || errno != 0 || AddressText[0] == '-') {
    std::cerr << "boardsim: --address: not a number: " << AddressText << "\n";
    return 2;
  }
  if (Address > 0xFFFFFFFFull) {
    std::cerr << "boardsim: --address " << AddressText
              << ": refused: the region's offset is a 32-bit value, the buffer must lie below 4 GiB\n";
    return 2;
  }
  Bytes Image;
  if (!LoadAml(In, Image)) {
    return 1;
  }
  if (Address == 0) {
    std::cerr << In << ": address 0 names no buffer; nothing written\n";
    return 1;
  }
  sim::Simulator S(BoardFor(Image));
  auto *Acpi = S.Component<sim::AcpiSupport>();
  Found F = FindIn(S);
  EFI_STATUS Status = S.Fw().RunAs(sim::ImageOwner::Driver, [&] {
    return PatchSharedRegionInTable(Acpi->DsdtAddress(), static_cast<UINT32>(Address));
  });
  if (EFI_ERROR(Status)) {
    std::cerr << Refusal(In, F, Image) << "; nothing written\n";
    return 1;
  }
  Bytes Patched = Acpi->CurrentDsdt(S);
  std::ofstream File(Out, std::ios::binary);
  File.write(reinterpret_cast<const char *>(Patched.data()), static_cast<std::streamsize>(Patched.size()));
  if (!File) {
    std::cerr << "boardsim: " << Out << ": cannot be written\n";
    return 1;
  }
  std::cout << "patched \"EXBU\" at byte " << F.Opcode << ": offset " << Offsets(F.Arguments + SharedRegionOffsetValueAt, 4)
            << " = " << sim::HexValue(Address) << ", length " << Offsets(F.Arguments + SharedRegionLengthValueAt, 2)
            << " = 14, checksum " << sim::HexValue(Image[9]) << " -> " << sim::HexValue(Patched[9]) << "; wrote " << Out
            << "\n";
  return 0;
}

}  // namespace

int RunDsdtCommand(int Argc, char **Argv) {
  std::vector<std::string> A(Argv + 2, Argv + Argc);
  if (A.size() == 2 && A[0] == "find") {
    return Find(A[1]);
  }
  if (A.size() == 5 && A[0] == "patch" && A[3] == "--address") {
    return Patch(A[1], A[2], A[4]);
  }
  return Usage();
}

bool DumpDsdt(sim::Simulator &S, const std::string &Path) {
  auto *Acpi = S.Component<sim::AcpiSupport>();
  Bytes Table = Acpi->CurrentDsdt(S);
  std::ofstream File(Path, std::ios::binary);
  File.write(reinterpret_cast<const char *>(Table.data()), static_cast<std::streamsize>(Table.size()));
  if (!File) {
    std::cerr << "boardsim: " << Path << ": cannot be written\n";
    return false;
  }
  return true;
}
