// boardsim dsdt patch / find. The AML file is loaded as the DSDT of a simulated board, so that the
// driver's FindOpRegion, its encoding check and its patch run unchanged on the table in simulated
// memory; the result is read back from there. Nothing is written unless the patch succeeded.
#include "tools/boardsim/dsdt_command.h"

#include <iostream>
#include <memory>
#include <stdexcept>

#include "driver/acpi/dsdt_region_patch.h"
#include "sim/components/acpi_support_component.h"
#include "sim/efi_names.h"
#include "tools/boardsim/commands.h"
#include "tools/cli/failure.h"
#include "tools/cli/files.h"
#include "tools/cli/numbers.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint64_t MaxAmlFile = 64ull << 20;

// The file as an AML table the simulated board can hold; refused with the reason otherwise.
Bytes LoadAml(const std::string &Path) {
  Bytes Image = cli::ReadInput(Path, MaxAmlFile);
  try {
    sim::CheckAmlImage(Image);
  } catch (const std::runtime_error &E) {
    throw cli::Refused(Path + ": refused: " + E.what());
  }
  return Image;
}

// A board that holds Image as its DSDT in RAM large enough for it, and runs no script.
sim::BoardDescription BoardFor(const Bytes &Image) {
  sim::BoardDescription B = sim::ReferenceBoard();
  B.Script.clear();
  B.AcpiSetup.Acpi.Dsdt = Image;
  // Rounds the table's size plus 1 MiB up to whole pages: a 10000-byte table needs 1058576 bytes,
  // which become 259 pages or 1060864 bytes. RamSize is raised to that but not lowered.
  uint64_t Need = (Image.size() + (1u << 20) + EFI_PAGE_SIZE - 1) / EFI_PAGE_SIZE * EFI_PAGE_SIZE;
  if (Need > B.RamSize) {
    B.RamSize = Need;
  }
  return B;
}

// The range is inclusive, so Offsets(120, 4) gives "bytes 120-123"; Count has to be at least 1.
std::string Offsets(uint64_t First, unsigned Count) {
  return "bytes " + std::to_string(First) + "-" + std::to_string(First + Count - 1);
}

// The driver's status and the match as byte offsets from the table's start, so that they index
// Image directly. With EFI_NOT_FOUND the offsets stay 0 and mean nothing; another error still
// carries a match for Refusal to describe.
struct Found {
  EFI_STATUS Status;
  uint64_t Opcode = 0, NameString = 0, Arguments = 0;
};

Found FindIn(sim::Simulator &S) {
  uint64_t D = S.Component<sim::AcpiSupportComponent>()->DsdtAddress();
  OpRegionMatch Match{};
  Found F{S.Fw().RunAs(sim::ImageOwner::Driver, [&] { return FindSharedRegionDeclaration(D, &Match); })};
  if (F.Status != EFI_NOT_FOUND) {
    F.Opcode = reinterpret_cast<uint64_t>(Match.Opcode) - D;
    F.NameString = reinterpret_cast<uint64_t>(Match.NameString) - D;
    F.Arguments = reinterpret_cast<uint64_t>(Match.Arguments) - D;
  }
  return F;
}

// Finds the reason by elimination: no declaration, then arguments past the table's end, and what
// remains is an encoding the patch does not handle. It is for error statuses; a success would also
// get the last text.
std::string Refusal(const std::string &In, const Found &F, const Bytes &Image) {
  if (F.Status == EFI_NOT_FOUND) {
    return In + ": no \"EXBU\" OperationRegion declaration found";
  }
  // The Length field of the ACPI table header, little-endian in bytes 4 to 7: 34 12 00 00 reads as
  // 0x1234. The cast keeps a top byte of 0x80 or more from landing in the sign bit of an int and
  // widening to a negative number.
  uint64_t Length = Image[4] | Image[5] << 8 | Image[6] << 16 | static_cast<uint64_t>(Image[7]) << 24;
  if (F.Arguments + SharedRegionArgumentLength > Length) {
    return In + ": the \"EXBU\" declaration at byte " + std::to_string(F.Opcode) +
           " runs past the table's end; it is not rewritten";
  }
  return In + ": the \"EXBU\" declaration at byte " + std::to_string(F.Opcode) + " holds " +
         sim::Hex(&Image[F.Arguments], SharedRegionArgumentLength) +
         " after its name, not a DWord offset and a Word length; it is not rewritten";
}

// Refusals by the driver's search are printed to standard output with ExitRefused, where Patch
// throws.
int Find(const std::string &In) {
  Bytes Image = LoadAml(In);
  sim::Simulator S(BoardFor(Image));
  Found F = FindIn(S);
  if (F.Status == EFI_NOT_FOUND) {
    std::cout << Refusal(In, F, Image) << "\n";
    return cli::ExitRefused;
  }
  // A NameString may begin with a root or parent prefix, so its first byte is shown when it is one
  // of those.
  char Prefix = static_cast<char>(Image[F.NameString]);
  std::cout << "FindOpRegion matched \"EXBU\": Opcode at byte " << F.Opcode << ", NameString at byte " << F.NameString
            << (Prefix == '\\' || Prefix == '^' ? std::string(" (prefix '") + Prefix + "')" : std::string())
            << ", Arguments at byte " << F.Arguments << "\n";
  if (EFI_ERROR(F.Status)) {
    std::cout << Refusal(In, F, Image) << "\n";
    return cli::ExitRefused;
  }
  // Reached with a successful status, when the arguments have the layout that the driver rewrites.
  // Byte 9 is the checksum in the ACPI header, which has to follow the new values.
  std::cout << "would write: region offset at " << Offsets(F.Arguments + SharedRegionOffsetValueAt, 4)
            << ", region length at " << Offsets(F.Arguments + SharedRegionLengthValueAt, 2) << ", checksum at byte 9\n";
  return cli::ExitOk;
}

struct PatchArguments {
  std::string In, Out;
  uint64_t Address = 0;
  bool Force = false;
};

int Patch(const PatchArguments &A) {
  cli::OutputRules Rules{.Force = A.Force, .BinaryData = true, .Inputs = {A.In}};
  cli::CheckOutput(A.Out, Rules);
  Bytes Image = LoadAml(A.In);
  if (A.Address == 0) {
    throw cli::Refused(A.In + ": address 0 names no buffer; nothing written");
  }
  sim::Simulator S(BoardFor(Image));
  auto *Acpi = S.Component<sim::AcpiSupportComponent>();
  Found F = FindIn(S);
  EFI_STATUS Status = S.Fw().RunAs(sim::ImageOwner::Driver, [&] {
    return PatchSharedRegionInTable(Acpi->DsdtAddress(), static_cast<UINT32>(A.Address));
  });
  if (EFI_ERROR(Status)) {
    throw cli::Refused(Refusal(A.In, F, Image) + "; nothing written");
  }
  Bytes Patched = Acpi->CurrentDsdt(S);
  cli::WriteOutput(A.Out, Patched, Rules);
  std::cout << "patched \"EXBU\" at byte " << F.Opcode << ": offset " << Offsets(F.Arguments + SharedRegionOffsetValueAt, 4)
            << " = " << sim::HexValue(A.Address) << ", length " << Offsets(F.Arguments + SharedRegionLengthValueAt, 2)
            << " = 14, checksum " << sim::HexValue(Image[9]) << " -> " << sim::HexValue(Patched[9]) << "; wrote "
            << A.Out << "\n";
  return cli::ExitOk;
}

}  // namespace

void AddDsdtCommand(cli::Program &Program) {
  CLI::App &Dsdt = *Program.Root().add_subcommand(
      "dsdt", "The driver's DSDT search and patch, run offline on an AML file.");
  // Parsing writes the path into this string and the handler reads it later, both after this
  // function has returned; the captured pointer keeps it alive.
  auto FindPath = std::make_shared<std::string>();
  Program
      .AddCommand(Dsdt, "find", "Show which \"EXBU\" declaration the driver finds and what it would write.",
                  [FindPath] { return Find(*FindPath); })
      .add_option("IN.aml", *FindPath, "The AML table")
      ->required()
      ->type_name("");
  auto A = std::make_shared<PatchArguments>();
  CLI::App &Patcher = Program.AddCommand(Dsdt, "patch", "Patch the \"EXBU\" region to ADDRESS as the driver does.",
                                         [A] { return Patch(*A); });
  Patcher.add_option("IN.aml", A->In, "The AML table")->required()->type_name("");
  Patcher.add_option("OUT.aml", A->Out, "The patched table; - writes standard output")->required()->type_name("");
  cli::AddNumber(Patcher, "--address", A->Address, 0, 0xFFFFFFFF,
                 "The shared buffer's address; the region's offset is a 32-bit value, so below 4 GiB")
      ->required();
  Patcher.add_flag("-f,--force", A->Force, "Replace an existing OUT.aml");
}

Bytes BootedDsdt(sim::Simulator &S) { return S.Component<sim::AcpiSupportComponent>()->CurrentDsdt(S); }
