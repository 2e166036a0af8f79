// Reading board-file JSON with the field's path in every refusal. Feature sections of the board
// file (legacy image, ACPI tables, devices) are parsed with these, each in its own file.
#pragma once

#include <array>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "sim/machine/pci_bus.h"
#include "driver/platform/uefi_services.h"

namespace sim::board_json {

using nlohmann::json;

[[noreturn]] void Fail(const std::string &Path, const std::string &Message);

// Refuses a key that an object of Text holds twice, naming it by its path. Text is valid JSON.
void RefuseDuplicateKeys(const std::string &Text);

// An object whose fields are read one by one; Done() refuses any field that was not read.
class ObjectReader {
 public:
  ObjectReader(const json &Value, std::string Path);
  bool Has(const std::string &Key);
  const json &Get(const std::string &Key);
  std::string PathOf(const std::string &Key) const { return Path + "." + Key; }
  void Done() const;

 private:
  const json &Value;
  std::string Path;
  std::set<std::string> Known;
};

// Integers are JSON numbers or "0x..." strings (decimal digits otherwise), at most Max.
uint64_t ReadUnsigned(const json &V, const std::string &Path, uint64_t Max);
// Reads Key into Field when the object has it; Field keeps its default otherwise.
template <typename T> void ReadOptionalUnsigned(ObjectReader &R, const std::string &Key, uint64_t Max, T &Field) {
  if (R.Has(Key)) {
    Field = static_cast<T>(ReadUnsigned(R.Get(Key), R.PathOf(Key), Max));
  }
}
bool ReadBool(const json &V, const std::string &Path);
std::string ReadString(const json &V, const std::string &Path);
EFI_STATUS ReadStatus(const json &V, const std::string &Path);
EFI_TPL ReadTpl(const json &V, const std::string &Path);
std::string TplName(EFI_TPL Tpl);
// A PCI location as lspci writes it, every field in hex: "[segment:]bus:device.function"
// ("00:1f.2", "0000:10:00.0"); the segment, if given, must be 0. A bus below 10 reads the same as
// in the older form that wrote the bus in decimal ("0:1F.2", "2:0.0").
PciLocation ReadLocation(const json &V, const std::string &Path);
// The form board files are written in: "00:1f.2".
std::string LocationText(const PciLocation &L);
// Six bytes, with or without separators: "00:11:22:33:44:55", "00-11-22-33-44-55",
// "00 11 22 33 44 55", "001122334455".
std::array<uint8_t, 6> ReadMacAddress(const json &V, const std::string &Path);
// A hex string of bytes ("4f4444 24..."; spaces allowed), at most MaxSize bytes.
std::vector<uint8_t> ReadHexBytes(const json &V, const std::string &Path, size_t MaxSize);

}  // namespace sim::board_json
