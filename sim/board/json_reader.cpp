#include "sim/board/json_reader.h"

#include <sstream>

#include "sim/board/board_file.h"
#include "sim/efi_names.h"

namespace sim::board_json {


void Fail(const std::string &Path, const std::string &Message) {
  throw BoardFileError(Path + ": " + Message);
}

ObjectReader::ObjectReader(const json &Value, std::string Path) : Value(Value), Path(std::move(Path)) {
  if (!Value.is_object()) {
    Fail(this->Path, "expected an object");
  }
}

bool ObjectReader::Has(const std::string &Key) {
  Known.insert(Key);
  return Value.contains(Key);
}

const json &ObjectReader::Get(const std::string &Key) {
  Known.insert(Key);
  return Value.at(Key);
}

void ObjectReader::Done() const {
  for (const auto &[Key, Unused] : Value.items()) {
    if (!Known.count(Key)) {
      Fail(Path + "." + Key, "unknown field");
    }
  }
}

// Integers are written as JSON numbers or as "0x..." strings.
uint64_t ReadUnsigned(const json &V, const std::string &Path, uint64_t Max) {
  uint64_t Result = 0;
  if (V.is_number_unsigned()) {
    Result = V.get<uint64_t>();
  } else if (V.is_number_integer()) {
    Fail(Path, "must not be negative");
  } else if (V.is_string()) {
    const std::string S = V.get<std::string>();
    size_t Used = 0;
    try {
      bool HexForm = S.size() > 2 && S[0] == '0' && (S[1] == 'x' || S[1] == 'X');
      Result = std::stoull(HexForm ? S.substr(2) : S, &Used, HexForm ? 16 : 10);
      Used += HexForm ? 2 : 0;
    } catch (const std::exception &) {
      Fail(Path, "expected an unsigned integer, got \"" + S + "\"");
    }
    if (Used != S.size() || S.empty() || S[0] == '-') {
      Fail(Path, "expected an unsigned integer, got \"" + S + "\"");
    }
  } else {
    Fail(Path, "expected an unsigned integer");
  }
  if (Result > Max) {
    Fail(Path, "value " + HexValue(Result) + " is above the largest allowed, " + HexValue(Max));
  }
  return Result;
}

bool ReadBool(const json &V, const std::string &Path) {
  if (!V.is_boolean()) {
    Fail(Path, "expected true or false");
  }
  return V.get<bool>();
}

std::string ReadString(const json &V, const std::string &Path) {
  if (!V.is_string()) {
    Fail(Path, "expected a string");
  }
  return V.get<std::string>();
}

EFI_STATUS ReadStatus(const json &V, const std::string &Path) {
  auto Status = ParseStatus(ReadString(V, Path));
  if (!Status) {
    Fail(Path, "unknown status \"" + V.get<std::string>() + "\"");
  }
  return *Status;
}

EFI_TPL ReadTpl(const json &V, const std::string &Path) {
  std::string S = ReadString(V, Path);
  if (S == "application") {
    return TPL_APPLICATION;
  }
  if (S == "callback") {
    return TPL_CALLBACK;
  }
  if (S == "notify") {
    return TPL_NOTIFY;
  }
  Fail(Path, "expected \"application\", \"callback\" or \"notify\"");
}

std::string TplName(EFI_TPL Tpl) {
  return Tpl == TPL_CALLBACK ? "callback" : Tpl == TPL_NOTIFY ? "notify" : "application";
}

PciLocation ReadLocation(const json &V, const std::string &Path) {
  std::string S = ReadString(V, Path);
  unsigned Bus = 0, Dev = 0, Func = 0;
  char Colon = 0, Dot = 0, Extra = 0;
  std::istringstream In(S);
  In >> std::dec >> Bus >> Colon >> std::hex >> Dev >> Dot >> std::dec >> Func;
  if (!In || Colon != ':' || Dot != '.' || (In >> Extra) || Bus > 255 || Dev > 31 || Func > 7) {
    Fail(Path, "expected a PCI location bus:device.function such as \"0:1F.2\" (device in hex), got \"" + S + "\"");
  }
  return {static_cast<uint8_t>(Bus), static_cast<uint8_t>(Dev), static_cast<uint8_t>(Func)};
}

std::vector<uint8_t> ReadHexBytes(const json &V, const std::string &Path, size_t MaxSize) {
  std::string S = ReadString(V, Path);
  std::vector<uint8_t> Out;
  int High = -1;
  for (char C : S) {
    if (C == ' ') {
      continue;
    }
    if (!std::isxdigit(static_cast<unsigned char>(C))) {
      Fail(Path, "expected hex digits");
    }
    int Digit = std::isdigit(static_cast<unsigned char>(C)) ? C - '0' : (std::tolower(C) - 'a' + 10);
    if (High < 0) {
      High = Digit;
    } else {
      Out.push_back(static_cast<uint8_t>(High << 4 | Digit));
      High = -1;
    }
  }
  if (High >= 0) {
    Fail(Path, "an odd number of hex digits");
  }
  if (Out.size() > MaxSize) {
    Fail(Path, "more than " + std::to_string(MaxSize) + " bytes");
  }
  return Out;
}

}  // namespace sim::board_json
