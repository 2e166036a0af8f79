#include "sim/board/board_file.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "sim/board/board_checks.h"
#include "sim/board/json_reader.h"
#include "sim/components/component.h"
#include "sim/efi_names.h"

namespace sim {

using nlohmann::json;

namespace {

using namespace board_json;

// Simulated RAM is mapped at its own addresses in the host process, so it must stay clear of the
// host's own mappings: between 1 MiB and 2 GiB, below where AddressSanitizer keeps its shadow.
constexpr uint64_t SimulatedRamLimit = 0x7FFF0000;

// The schema as a template saved at the top of the tree names it (the boards in boards/ name
// "schema/board.schema.json", beside them).
constexpr char TemplateSchemaPath[] = "boards/schema/board.schema.json";

// Builds the record in three layers: the size, then the fill byte for the whole record, then
// single bytes by offset. With size 4, fill 0xFF and bytes {"1": 0} the result is FF 00 FF FF.
std::vector<uint8_t> ReadSetup(const json &V, const std::string &Path) {
  ObjectReader R(V, Path);
  uint64_t Size = R.Has("size") ? ReadUnsigned(R.Get("size"), R.PathOf("size"), 0x10000) : 1009;
  uint64_t Fill = R.Has("fill") ? ReadUnsigned(R.Get("fill"), R.PathOf("fill"), 0xFF) : 0;
  std::vector<uint8_t> Bytes(Size, static_cast<uint8_t>(Fill));
  if (R.Has("bytes")) {
    ObjectReader B(R.Get("bytes"), R.PathOf("bytes"));
    for (const auto &[Key, Value] : R.Get("bytes").items()) {
      std::string KeyPath = R.PathOf("bytes") + "." + Key;
      // An object key is text, so it is wrapped in a json value to be read by the same number
      // rules as a field. The limit is the last valid offset; for an empty record Size - 1 would
      // wrap to a huge number, so 0 is used and the check below refuses what still passes.
      uint64_t Offset = ReadUnsigned(json(Key), KeyPath, Size == 0 ? 0 : Size - 1);
      if (Size == 0) {
        Fail(KeyPath, "the record is empty");
      }
      Bytes[Offset] = static_cast<uint8_t>(ReadUnsigned(Value, KeyPath, 0xFF));
      // Called for its effect on the reader, not its answer: the key counts as known, so Done()
      // does not refuse it.
      B.Has(Key);
    }
    B.Done();
  }
  R.Done();
  return Bytes;
}

// Reads one entry of "pci". Only the location is required; other omitted fields keep the defaults
// of PciFunctionDescription. Whether two entries share a location cannot be seen from here, so
// ParseBoardFile checks that.
PciFunctionDescription ReadPciFunction(const json &V, const std::string &Path) {
  ObjectReader R(V, Path);
  PciFunctionDescription D;
  if (!R.Has("location")) {
    Fail(R.PathOf("location"), "missing");
  }
  D.Location = ReadLocation(R.Get("location"), R.PathOf("location"));
  ReadOptionalUnsigned(R, "vendor_id", 0xFFFF, D.VendorId);
  ReadOptionalUnsigned(R, "device_id", 0xFFFF, D.DeviceId);
  ReadOptionalUnsigned(R, "class_code", 0xFFFFFF, D.ClassCode);
  ReadOptionalUnsigned(R, "revision", 0xFF, D.Revision);
  ReadOptionalUnsigned(R, "header_type", 0xFF, D.HeaderType);
  ReadOptionalUnsigned(R, "command", 0xFFFF, D.Command);
  if (R.Has("bars")) {
    const json &Bars = R.Get("bars");
    // A type 0 header has six BAR registers, 0x10 to 0x24. The array index is the register's
    // number, so entry 2 is the one at 0x18, and a 64-bit BAR takes two entries.
    if (!Bars.is_array() || Bars.size() > 6) {
      Fail(R.PathOf("bars"), "expected an array of at most 6 BAR values");
    }
    for (size_t I = 0; I < Bars.size(); ++I) {
      D.Bars.push_back(static_cast<uint32_t>(ReadUnsigned(Bars[I], R.PathOf("bars") + "[" + std::to_string(I) + "]", 0xFFFFFFFF)));
    }
  }
  if (R.Has("config")) {
    ObjectReader C(R.Get("config"), R.PathOf("config"));
    for (const auto &[Key, Value] : R.Get("config").items()) {
      std::string KeyPath = R.PathOf("config") + "." + Key;
      // 0xFFF is the last byte of a function's 4 KiB PCI Express configuration space.
      auto Reg = static_cast<uint16_t>(ReadUnsigned(json(Key), KeyPath, 0xFFF));
      // Identification, command, class and header type have named fields; from 0x10 on, raw
      // bytes may follow the BARs (a bridge's bus numbers at 0x18 to 0x1A, for example).
      if (Reg < 0x10) {
        Fail(KeyPath, "registers below 0x10 are set through the named fields");
      }
      D.Bytes.push_back({Reg, static_cast<uint8_t>(ReadUnsigned(Value, KeyPath, 0xFF))});
      C.Has(Key);
    }
    C.Done();
  }
  R.Done();
  return D;
}

}  // namespace

// Syntax is checked first, then repeated keys, then section by section. Each section is optional,
// and R.Done() at the end refuses top-level keys that nothing asked for.
BoardDescription ParseBoardFile(const std::string &Text, const std::string &BaseDirectory) {
  json Root;
  try {
    Root = json::parse(Text);
  } catch (const json::exception &E) {
    // Syntax errors, and numbers too large for any field (out_of_range), are both refusals.
    throw BoardFileError(std::string("$: not valid JSON: ") + E.what());
  }
  // Works on the text because the parsed tree keeps just one value for a repeated key, so a
  // duplicate can no longer be found in Root.
  RefuseDuplicateKeys(Text);
  BoardDescription B = ReferenceBoard();
  ObjectReader R(Root, "$");
  if (R.Has("$schema")) {
    (void)ReadString(R.Get("$schema"), "$.$schema");  // for editors; the reader needs none
  }
  if (R.Has("name")) {
    B.Name = ReadString(R.Get("name"), "$.name");
  }
  if (R.Has("firmware")) {
    ObjectReader F(R.Get("firmware"), "$.firmware");
    if (F.Has("profile")) {
      std::string P = ReadString(F.Get("profile"), "$.firmware.profile");
      if (P != "board" && P != "ovmf") {
        Fail("$.firmware.profile", "expected \"board\" or \"ovmf\"");
      }
      B.Firmware.Name = P;
      B.Firmware.GlobalVariableNamespaceRule = P == "ovmf";
    }
    // Read after the profile, which sets the same flag, so that an explicit value wins: profile
    // "ovmf" with this field false gives the ovmf name with the rule off.
    if (F.Has("global_variable_namespace_rule")) {
      B.Firmware.GlobalVariableNamespaceRule =
          ReadBool(F.Get("global_variable_namespace_rule"), "$.firmware.global_variable_namespace_rule");
    }
    F.Done();
  }
  if (R.Has("memory")) {
    ObjectReader M(R.Get("memory"), "$.memory");
    if (M.Has("ram_base")) B.RamBase = ReadUnsigned(M.Get("ram_base"), "$.memory.ram_base", 0xFFFFFFFF);
    if (M.Has("ram_size")) B.RamSize = ReadUnsigned(M.Get("ram_size"), "$.memory.ram_size", 0x40000000);
    // These checks run on the resulting pair even if the file gives one of the two. A ram_base of
    // 0x7F800000 alone, with the default size of 0x01000000, would end at 0x80800000 and is
    // refused under ram_size. The limits on both reads also keep the sum from wrapping.
    if (B.RamBase % EFI_PAGE_SIZE != 0 || B.RamBase < 0x100000) {
      Fail("$.memory.ram_base", "must be page-aligned and at or above 1 MiB");
    }
    if (B.RamSize == 0 || B.RamSize % EFI_PAGE_SIZE != 0 || B.RamBase + B.RamSize > SimulatedRamLimit) {
      Fail("$.memory.ram_size", "must be a nonzero number of pages ending at or below " + HexValue(SimulatedRamLimit));
    }
    M.Done();
  }
  if (R.Has("pcd")) {
    ObjectReader P(R.Get("pcd"), "$.pcd");
    if (P.Has("present")) B.PcdPresent = ReadBool(P.Get("present"), "$.pcd.present");
    if (P.Has("pci_express_base")) {
      B.PciExpressBase = ReadUnsigned(P.Get("pci_express_base"), "$.pcd.pci_express_base", 0xFFFFFFFFFull);
      // Zero passes this test and is exempt from the next. The lowest nonzero base accepted is
      // 0x80000000: 0x70000000 is aligned too, but lies below the RAM limit.
      if (B.PciExpressBase % (1ull << 28) != 0) {
        Fail("$.pcd.pci_express_base", "must be aligned to 256 MiB (0 means the token reads 0)");
      }
      if (B.PciExpressBase != 0 && B.PciExpressBase < SimulatedRamLimit) {
        Fail("$.pcd.pci_express_base", "must lie above the RAM, at or above " + HexValue(SimulatedRamLimit));
      }
    }
    P.Done();
  }
  if (R.Has("setup")) {
    const json &S = R.Get("setup");
    // An explicit null removes the record, which differs from leaving "setup" out: that keeps
    // whatever the reference board has.
    if (S.is_null()) {
      B.Setup.reset();
    } else {
      B.Setup = ReadSetup(S, "$.setup");
    }
  }
  if (R.Has("pci")) {
    const json &P = R.Get("pci");
    if (!P.is_array()) {
      Fail("$.pci", "expected an array");
    }
    B.Pci.clear();  // the list replaces the reference board's functions
    std::set<PciLocation> Seen;
    for (size_t I = 0; I < P.size(); ++I) {
      std::string Path = "$.pci[" + std::to_string(I) + "]";
      B.Pci.push_back(ReadPciFunction(P[I], Path));
      // insert() reports false when the location is already in the set, so the error names the
      // later of the two entries.
      if (!Seen.insert(B.Pci.back().Location).second) {
        Fail(Path + ".location", "a second function at " + LocationText(B.Pci.back().Location));
      }
    }
  }
  if (R.Has("faults")) {
    const json &F = R.Get("faults");
    if (!F.is_array()) {
      Fail("$.faults", "expected an array");
    }
    for (size_t I = 0; I < F.size(); ++I) {
      std::string Path = "$.faults[" + std::to_string(I) + "]";
      ObjectReader FR(F[I], Path);
      FaultRule Rule;
      if (!FR.Has("service")) Fail(Path + ".service", "missing");
      Rule.Service = ReadString(FR.Get("service"), Path + ".service");
      if (!IsInjectableService(Rule.Service)) {
        Fail(Path + ".service", "no service or component member \"" + Rule.Service +
                                    "\" consults the fault plan, so the fault could never fire (`boardsim schema` lists "
                                    "the names)");
      }
      if (FR.Has("call")) Rule.Call = static_cast<unsigned>(ReadUnsigned(FR.Get("call"), Path + ".call", 1000000));
      if (!FR.Has("status")) Fail(Path + ".status", "missing");
      Rule.Status = ReadStatus(FR.Get("status"), Path + ".status");
      // EFI_ERROR looks at the top bit of the status, so warning codes are refused along with
      // EFI_SUCCESS.
      if (!EFI_ERROR(Rule.Status)) Fail(Path + ".status", "an injected fault must be an error status");
      FR.Done();
      B.Faults.push_back(Rule);
    }
  }
  if (R.Has("script")) {
    const json &S = R.Get("script");
    if (!S.is_array()) {
      Fail("$.script", "expected an array");
    }
    B.Script.clear();
    unsigned Entries = 0;
    for (size_t I = 0; I < S.size(); ++I) {
      std::string Path = "$.script[" + std::to_string(I) + "]";
      ObjectReader SR(S[I], Path);
      ScriptStep Step;
      if (!SR.Has("step")) Fail(Path + ".step", "missing");
      Step.Step = ReadString(SR.Get("step"), Path + ".step");
      const auto &Names = ScriptStepNames();
      if (std::find(Names.begin(), Names.end(), Step.Step) == Names.end()) {
        Fail(Path + ".step", "unknown step \"" + Step.Step + "\"");
      }
      if (SR.Has("count")) Step.Count = static_cast<unsigned>(ReadUnsigned(SR.Get("count"), Path + ".count", 64));
      if (SR.Has("tpl")) Step.Tpl = ReadTpl(SR.Get("tpl"), Path + ".tpl");
      if (SR.Has("argument")) Step.Argument = ReadUnsigned(SR.Get("argument"), Path + ".argument", ~0ull);
      SR.Done();
      // A count of 0 is refused here just like 2. Entries goes up once per "entry" step, so a
      // second such step fails even when its own count is 1.
      if (Step.Step == "entry" && (Step.Count != 1 || ++Entries > 1)) {
        Fail(Path, "the entry point runs exactly once");
      }
      B.Script.push_back(Step);
    }
    // Reached with Entries at 0 or 1. An empty script array also ends here.
    if (Entries == 0) {
      Fail("$.script", "the script must hold one \"entry\" step");
    }
  }
  // Set before the sections are read, since their readers are handed B and can then find the base
  // directory in it.
  B.BaseDirectory = BaseDirectory;
  // Must come before R.Done(): asking for each section's key is what makes it known to the reader.
  for (const BoardSection &Section : BoardSections()) {
    if (R.Has(Section.Key)) {
      Section.Read(R.Get(Section.Key), std::string("$.") + Section.Key, B);
    }
  }
  R.Done();
  CheckBoardAcrossSections(B, Root);
  return B;
}

BoardDescription LoadBoardFile(const std::string &Path) {
  std::ifstream In(Path);
  if (!In) {
    throw BoardFileError(Path + ": cannot be read");
  }
  std::stringstream Text;
  Text << In.rdbuf();
  // "boards/a.json" gives "boards", and a bare "a.json" gives the current directory.
  std::string Dir = Path.find('/') == std::string::npos ? "." : Path.substr(0, Path.rfind('/'));
  return ParseBoardFile(Text.str(), Dir);
}

std::string WriteBoardFile(const BoardDescription &B) {
  // Keys in the order a reader of the template looks for them: what the file is and which board,
  // then the machine, the boot, and the board's parts in the order of their sections.
  nlohmann::ordered_json Root;
  Root["$schema"] = TemplateSchemaPath;
  Root["name"] = B.Name;
  Root["firmware"] = {{"profile", B.Firmware.Name},
                      {"global_variable_namespace_rule", B.Firmware.GlobalVariableNamespaceRule}};
  Root["memory"] = {{"ram_base", HexValue(B.RamBase)}, {"ram_size", HexValue(B.RamSize)}};
  Root["pcd"] = {{"present", B.PcdPresent}, {"pci_express_base", HexValue(B.PciExpressBase)}};
  if (B.Setup) {
    json Bytes = json::object();
    for (size_t I = 0; I < B.Setup->size(); ++I) {
      if ((*B.Setup)[I] != 0) {
        Bytes[std::to_string(I)] = HexValue((*B.Setup)[I]);
      }
    }
    Root["setup"] = {{"size", B.Setup->size()}, {"fill", 0}, {"bytes", Bytes}};
  } else {
    Root["setup"] = nullptr;
  }
  Root["pci"] = json::array();
  for (const auto &D : B.Pci) {
    json F = {{"location", LocationText(D.Location)}, {"vendor_id", HexValue(D.VendorId)},
              {"device_id", HexValue(D.DeviceId)},      {"class_code", HexValue(D.ClassCode)},
              {"revision", D.Revision},                 {"header_type", D.HeaderType},
              {"command", HexValue(D.Command)}};
    F["bars"] = json::array();
    for (uint32_t Bar : D.Bars) F["bars"].push_back(HexValue(Bar));
    json Config = json::object();
    for (const auto &[Reg, Value] : D.Bytes) Config[HexValue(Reg)] = HexValue(Value);
    F["config"] = Config;
    Root["pci"].push_back(nlohmann::ordered_json(F));
  }
  Root["faults"] = json::array();
  for (const auto &F : B.Faults) {
    Root["faults"].push_back({{"service", F.Service}, {"call", F.Call}, {"status", StatusName(F.Status)}});
  }
  Root["script"] = json::array();
  for (const auto &S : B.Script) {
    json Step = {{"step", S.Step}};
    if (S.Count != 1) Step["count"] = S.Count;
    if (S.Tpl != TPL_APPLICATION) Step["tpl"] = TplName(S.Tpl);
    if (S.Step == "run-hooks") Step["argument"] = HexValue(S.Argument);
    Root["script"].push_back(nlohmann::ordered_json(Step));
  }
  json Sections;
  for (const BoardSection &Section : BoardSections()) {
    Section.Write(B, Sections);
    Root[Section.Key] = Sections[Section.Key];
  }
  return Root.dump(2) + "\n";
}

}  // namespace sim
