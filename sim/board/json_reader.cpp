/*
 * Turns parsed JSON values into checked C++ values and throws a BoardFileError that starts with
 * the field's path when one does not fit. A section reader wraps its object in an ObjectReader,
 * asks Has and Get for each field, passes the value with PathOf to one of the Read functions, and
 * calls Done last to refuse what it did not ask for. RefuseDuplicateKeys works on the text
 * instead, since a parsed object no longer shows that a key was repeated.
 */
#include "sim/board/json_reader.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "sim/board/board_file.h"
#include "sim/efi_names.h"

namespace sim::board_json {


// Does not return, and callers depend on it: ReadStatus dereferences its optional right after the
// call, and ReadTpl has no return after it.
void Fail(const std::string &Path, const std::string &Message) {
  throw BoardFileError(Path + ": " + Message);
}

// Value is kept by reference, so the JSON must outlive the reader. The body uses this->Path
// because the parameter of that name has been moved from.
ObjectReader::ObjectReader(const json &Value, std::string Path) : Value(Value), Path(std::move(Path)) {
  if (!Value.is_object()) {
    Fail(this->Path, "expected an object");
  }
}

// The key counts as known even when the object lacks it or the caller skips its value, such as a
// null. Done therefore refuses just the fields nobody asked about.
bool ObjectReader::Has(const std::string &Key) {
  Known.insert(Key);
  return Value.contains(Key);
}

// at() throws the JSON library's own exception for a missing key, without the path, so callers ask
// Has first for an optional field.
const json &ObjectReader::Get(const std::string &Key) {
  Known.insert(Key);
  return Value.at(Key);
}

// Call it after the last Has or Get; a field asked for later would be reported as unknown.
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
  // The parser stores non-negative integers as unsigned, so a signed one in the next branch is
  // negative. A number with a fraction, or one too large for 64 bits, is stored as floating point
  // and ends in the last branch.
  if (V.is_number_unsigned()) {
    Result = V.get<uint64_t>();
  } else if (V.is_number_integer()) {
    Fail(Path, "must not be negative");
  } else if (V.is_string()) {
    const std::string S = V.get<std::string>();
    size_t Used = 0;
    try {
      // The base is chosen here and not by stoull, so "010" is ten and not octal eight. A bare
      // "0x" is too short for the hex form; it is read as decimal, stops after the "0", and fails
      // the length check below.
      bool HexForm = S.size() > 2 && S[0] == '0' && (S[1] == 'x' || S[1] == 'X');
      Result = std::stoull(HexForm ? S.substr(2) : S, &Used, HexForm ? 16 : 10);
      // Used counts from the start of the substring, so the two characters of "0x" are added back
      // before it is compared with the whole length: "0x1F" gives 2 + 2 = 4.
      Used += HexForm ? 2 : 0;
    } catch (const std::exception &) {
      Fail(Path, "expected an unsigned integer, got \"" + S + "\"");
    }
    // stoull stops quietly at the first character it cannot use: "12ab" gives 12 with Used at 2,
    // and the length of 4 exposes the rest.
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

// A level other than callback and notify is written as "application".
std::string TplName(EFI_TPL Tpl) {
  return Tpl == TPL_CALLBACK ? "callback" : Tpl == TPL_NOTIFY ? "notify" : "application";
}

namespace {

// Hex digits from S[Pos] up to the first character in Stop (or the end); false if there are none
// or more than MaxDigits, or a non-hex character comes first.
bool HexField(const std::string &S, size_t &Pos, const char *Stop, size_t MaxDigits, unsigned &Value) {
  size_t Start = Pos;
  Value = 0;
  while (Pos < S.size() && std::strchr(Stop, S[Pos]) == nullptr) {
    // The digit limit also keeps Value from overflowing: four hex digits reach at most 0xFFFF.
    if (!std::isxdigit(static_cast<unsigned char>(S[Pos])) || Pos - Start == MaxDigits) {
      return false;
    }
    Value = Value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(S[Pos])) ? S[Pos] - '0'
                                                                                                 : std::tolower(S[Pos]) - 'a' + 10);
    ++Pos;
  }
  return Pos > Start;
}

}  // namespace

PciLocation ReadLocation(const json &V, const std::string &Path) {
  std::string S = ReadString(V, Path);
  auto Refuse = [&](const std::string &Why) {
    Fail(Path, Why + ": expected a PCI location [segment:]bus:device.function, all in hex as lspci writes it "
                     "(\"00:1f.2\", \"0000:10:00.0\"), got \"" + S + "\"");
  };
  // Up to three fields before the dot: segment, bus, device; the last two are required.
  unsigned Fields[3] = {0, 0, 0};
  size_t Count = 0, Pos = 0;
  for (;;) {
    // Count is tested before Fields[Count] is touched, so a fourth field is refused instead of
    // written past the array.
    if (Count == 3 || !HexField(S, Pos, ":.", 4, Fields[Count])) Refuse("not a location");
    ++Count;
    if (Pos < S.size() && S[Pos] == ':') {
      ++Pos;
      continue;
    }
    break;
  }
  unsigned Function = 0;
  if (Count < 2 || Pos >= S.size() || S[Pos] != '.' || !HexField(S, ++Pos, "", 1, Function) || Pos != S.size()) {
    Refuse("not a location");
  }
  // The last two fields are bus and device, whatever came before: "00:1f.2" gives Count 2, bus 0
  // and device 0x1f, while "0000:10:00.0" gives Count 3, segment 0, bus 0x10 and device 0.
  unsigned Segment = Count == 3 ? Fields[0] : 0, Bus = Fields[Count - 2], Device = Fields[Count - 1];
  if (Segment != 0) Refuse("the board has only segment 0");
  // This check must precede the casts to uint8_t, which would turn a bus of 0x100 into 0.
  if (Bus > 0xFF || Device > 0x1F || Function > 7) Refuse("bus above ff, device above 1f or function above 7");
  return {static_cast<uint8_t>(Bus), static_cast<uint8_t>(Device), static_cast<uint8_t>(Function)};
}

std::string LocationText(const PciLocation &L) {
  char Buf[16];
  std::snprintf(Buf, sizeof Buf, "%02x:%02x.%x", L.Bus, L.Device, L.Function);
  return Buf;
}

std::array<uint8_t, 6> ReadMacAddress(const json &V, const std::string &Path) {
  std::string S = ReadString(V, Path);
  // Twelve hex digits, bare or as six pairs separated by one kind of separator (':', '-' or ' ').
  std::string Digits;
  const bool Separated = S.size() == 17;
  for (size_t I = 0; I < S.size(); ++I) {
    // In the 17-character form the separators stand at 2, 5, 8, 11 and 14, which leaves twelve
    // digits. Each must equal the one at 2, so mixed kinds are refused.
    bool SeparatorPlace = Separated && I % 3 == 2;
    if (SeparatorPlace ? S[I] != S[2] || (S[I] != ':' && S[I] != '-' && S[I] != ' ') : !std::isxdigit(static_cast<unsigned char>(S[I]))) {
      // Clearing makes the size test below fail even if twelve good digits came before the bad
      // character.
      Digits.clear();
      break;
    }
    if (!SeparatorPlace) Digits += S[I];
  }
  if (Digits.size() != 12) {
    Fail(Path, "expected six bytes as a MAC address: \"00:11:22:33:44:55\", \"00-11-22-33-44-55\", "
               "\"00 11 22 33 44 55\" or \"001122334455\", got \"" + S + "\"");
  }
  std::array<uint8_t, 6> Mac{};
  for (size_t I = 0; I < 6; ++I) Mac[I] = static_cast<uint8_t>(std::stoul(Digits.substr(2 * I, 2), nullptr, 16));
  return Mac;
}

namespace {

// Walks the text as a stream of parse events and stops at the first key an object repeats,
// keeping the JSON path of where it is.
class DuplicateKeyFinder : public json::json_sax_t {
 public:
  std::string DuplicatePath, DuplicateKey;

  bool null() override { return ValueDone(); }
  bool boolean(bool) override { return ValueDone(); }
  bool number_integer(number_integer_t) override { return ValueDone(); }
  bool number_unsigned(number_unsigned_t) override { return ValueDone(); }
  bool number_float(number_float_t, const string_t &) override { return ValueDone(); }
  bool string(string_t &) override { return ValueDone(); }
  bool binary(binary_t &) override { return ValueDone(); }
  bool start_object(std::size_t) override { return Open(true); }
  bool start_array(std::size_t) override { return Open(false); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }
  bool key(string_t &Key) override {
    Frame &Top = Frames.back();
    // insert reports false for a key already in this object's set. Returning false then stops the
    // parse, so the first repeat is the one reported.
    if (!Top.Keys.insert(Key).second) {
      DuplicatePath = PathHere();
      DuplicateKey = Key;
      return false;
    }
    Top.Key = Key;
    return true;
  }
  bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }

 private:
  struct Frame {
    bool Object;
    std::string Segment;  // this container's step from its parent: ".key" or "[3]"
    std::set<std::string> Keys;
    std::string Key;
    size_t Index = 0;
  };
  std::vector<Frame> Frames;

  std::string ChildSegment() const {
    if (Frames.empty()) return "";
    const Frame &Top = Frames.back();
    return Top.Object ? "." + Top.Key : "[" + std::to_string(Top.Index) + "]";
  }
  std::string PathHere() const {
    std::string P = "$";
    for (const Frame &F : Frames) P += F.Segment;
    return P;
  }
  bool Open(bool Object) {
    // The segment is worked out before the push, while the parent is still on top. A key repeated
    // in the second element of "pci" gives "$", ".pci" and "[1]", hence the path "$.pci[1]".
    Frames.push_back({Object, ChildSegment(), {}, {}, 0});
    return true;
  }
  bool Close() {
    Frames.pop_back();
    // A closed container is itself a finished value of its parent, so an enclosing array moves on
    // to its next index.
    return ValueDone();
  }
  bool ValueDone() {
    if (!Frames.empty() && !Frames.back().Object) ++Frames.back().Index;
    return true;
  }
};

}  // namespace

void RefuseDuplicateKeys(const std::string &Text) {
  DuplicateKeyFinder Finder;
  json::sax_parse(Text, &Finder);
  // Both strings are tested because a repeated key may itself be empty; the path starts with "$"
  // whenever a repeat was found.
  if (!Finder.DuplicateKey.empty() || !Finder.DuplicatePath.empty()) {
    Fail(Finder.DuplicatePath + "." + Finder.DuplicateKey,
         "given twice in one object (a JSON reader would keep only one of the two)");
  }
}

std::vector<uint8_t> ReadHexBytes(const json &V, const std::string &Path, size_t MaxSize) {
  std::string S = ReadString(V, Path);
  std::vector<uint8_t> Out;
  // High holds the first digit of a pair, and -1 means none is waiting, as 0 is a valid digit.
  // Spaces are skipped even inside a pair: "4 f" gives 4 << 4 | 15 = 0x4F.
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
