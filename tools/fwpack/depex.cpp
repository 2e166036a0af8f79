#include "tools/fwpack/depex.h"

#include <cctype>
#include <utility>
#include <vector>

#include "driver/platform/guid_text.h"
#include "driver/platform/pcd_protocol.h"

namespace fwpack {

namespace {

struct NamedProtocol {
  const char *Name;
  Guid Value;
};

// The architectural protocols (PI, volume 2) and the platform configuration database.
constexpr NamedProtocol Protocols[] = {
    {"bds", GuidFromText("665E3FF6-46CC-11D4-9A38-0090273FC14D")},
    {"cpu", GuidFromText("26BACCB1-6F42-11D4-BCE7-0080C73C8881")},
    {"metronome", GuidFromText("26BACCB2-6F42-11D4-BCE7-0080C73C8881")},
    {"monotonic-counter", GuidFromText("1DA97072-BDDC-4B30-99F1-72A0B56FFF2A")},
    {"real-time-clock", GuidFromText("27CFAC87-46CC-11D4-9A38-0090273FC14D")},
    {"reset", GuidFromText("27CFAC88-46CC-11D4-9A38-0090273FC14D")},
    {"runtime", GuidFromText("B7DFB4E1-052F-449F-87BE-9818FC91B733")},
    {"security", GuidFromText("A46423E3-4617-49F1-B9FF-D1BFA9115839")},
    {"status-code", GuidFromText("D2B2B828-0826-48A7-B3DF-983C006024F0")},
    {"timer", GuidFromText("26BACCB3-6F42-11D4-BCE7-0080C73C8881")},
    {"variable", GuidFromText("1E5668E2-8481-11D4-BCF1-0080C73C8881")},
    {"variable-write", GuidFromText("6441F818-6362-4E44-B570-7DBA31DD2453")},
    {"watchdog-timer", GuidFromText("665E3FF5-46CC-11D4-9A38-0090273FC14D")},
    {"capsule", GuidFromText("5053697E-2CBC-4819-90D9-0580DEEE5754")},
    {"pcd", PcdProtocolGuid},  // the driver's own declaration
};

// Parentheses are tokens of their own even without spaces: "NOT(pcd OR cpu)" gives NOT, (, pcd,
// OR, cpu and ).
std::vector<std::string> Tokens(const std::string &Text) {
  std::vector<std::string> Out;
  size_t I = 0;
  while (I < Text.size()) {
    // isspace takes only values an unsigned char can hold (or EOF), so a negative char must be
    // converted first.
    unsigned char C = static_cast<unsigned char>(Text[I]);
    if (std::isspace(C)) {
      ++I;
    } else if (C == '(' || C == ')') {
      Out.emplace_back(1, static_cast<char>(C));
      ++I;
    } else {
      size_t Start = I;
      while (I < Text.size() && !std::isspace(static_cast<unsigned char>(Text[I])) && Text[I] != '(' &&
             Text[I] != ')') {
        ++I;
      }
      Out.push_back(Text.substr(Start, I - Start));
    }
  }
  return Out;
}

std::string Upper(std::string S) {
  for (char &C : S) {
    C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  }
  return S;
}

class Compiler {
 public:
  explicit Compiler(std::vector<std::string> T) : Toks(std::move(T)) {}

  Bytes Run() {
    if (Toks.empty()) {
      throw Refusal("dependency expression is empty");
    }
    std::string First = Upper(Toks[0]);
    // BEFORE and AFTER take one GUID and no operators, so they bypass the expression parser.
    if (First == "BEFORE" || First == "AFTER") {
      Out.push_back(First == "BEFORE" ? depex::Before : depex::After);
      ++Pos;
      AppendGuid(ExpectGuid());
    } else {
      if (First == "SOR") {
        Out.push_back(depex::Sor);
        ++Pos;
      }
      OrExpr(0);
    }
    // The parser stops at the first token it cannot use, so leftovers surface here: "pcd cpu" is
    // refused at cpu.
    if (Pos != Toks.size()) {
      throw Refusal("dependency expression: unexpected '" + Toks[Pos] + "'");
    }
    Out.push_back(depex::End);
    return Out;
  }

 private:
  // Bounds the recursion, which both NOT and "(" deepen by one; depth 64 still passes and 65 is
  // refused.
  static constexpr unsigned MaxNesting = 64;
  std::vector<std::string> Toks;
  size_t Pos = 0;
  Bytes Out;

  bool Accept(const char *Word) {
    if (Pos < Toks.size() && Upper(Toks[Pos]) == Word) {
      ++Pos;
      return true;
    }
    return false;
  }
  void AppendGuid(const Guid &G) { Out.insert(Out.end(), GuidBytes(G), GuidBytes(G) + sizeof G); }

  Guid ExpectGuid() {
    if (Pos >= Toks.size()) {
      throw Refusal("dependency expression ends where a protocol was expected");
    }
    const std::string &T = Toks[Pos++];
    if (auto G = ParseGuid(T)) {
      return *G;
    }
    for (const NamedProtocol &P : Protocols) {
      if (T == P.Name) {
        return P.Value;
      }
    }
    throw Refusal("dependency expression: '" + T + "' is neither a GUID nor a known protocol name");
  }

  void OrExpr(unsigned Depth) {
    AndExpr(Depth);
    while (Accept("OR")) {
      AndExpr(Depth);
      // Emitted inside the loop, so chains group to the left: "pcd OR cpu OR bds" becomes PUSH
      // pcd, PUSH cpu, OR, PUSH bds, OR.
      Out.push_back(depex::Or);
    }
  }
  void AndExpr(unsigned Depth) {
    Unary(Depth);
    while (Accept("AND")) {
      Unary(Depth);
      Out.push_back(depex::And);
    }
  }
  void Unary(unsigned Depth) {
    if (Depth > MaxNesting) {
      throw Refusal("dependency expression nests deeper than " + std::to_string(MaxNesting));
    }
    if (Accept("NOT")) {
      // Recurses into Unary and not OrExpr, so "NOT pcd AND cpu" negates pcd alone.
      Unary(Depth + 1);
      Out.push_back(depex::Not);
    } else if (Accept("(")) {
      OrExpr(Depth + 1);
      if (!Accept(")")) {
        throw Refusal("dependency expression: ')' expected");
      }
    } else if (Accept("TRUE")) {
      Out.push_back(depex::True);
    } else if (Accept("FALSE")) {
      Out.push_back(depex::False);
    } else {
      Out.push_back(depex::Push);
      AppendGuid(ExpectGuid());
    }
  }
};

}  // namespace

Bytes CompileDepex(const std::string &Text) { return Compiler(Tokens(Text)).Run(); }

std::string ProtocolName(const Guid &G) {
  for (const NamedProtocol &P : Protocols) {
    if (P.Value == G) {
      return P.Name;
    }
  }
  return "{" + FormatGuid(G) + "}";
}

std::string DescribeDepex(const uint8_t *Data, size_t Size) {
  std::string Text;
  // The number of values evaluation would have on its stack here. Operands add one, AND and OR
  // turn two into one, NOT leaves the count as it is, and END demands exactly one.
  size_t Depth = 0;
  size_t I = 0;
  auto Word = [&](const std::string &W) { Text += (Text.empty() ? "" : " ") + W; };
  auto Pop = [&](size_t N, const char *Op) {
    if (Depth < N) {
      throw Refusal(std::string("dependency expression: ") + Op + " at " + Hex(I) + " lacks an operand");
    }
    Depth -= N;
  };
  auto TakeGuid = [&]() {
    if (Size - I < 17) {
      throw Refusal("dependency expression: GUID at " + Hex(I + 1) + " is cut short");
    }
    Guid G = GuidAt(Data + I + 1);
    I += 17;
    return ProtocolName(G);
  };
  while (I < Size) {
    uint8_t Op = Data[I];
    switch (Op) {
      case depex::Before:
      case depex::After:
        if (I != 0) {
          throw Refusal("dependency expression: BEFORE/AFTER must stand alone");
        }
        Word(Op == depex::Before ? "BEFORE" : "AFTER");
        Word(TakeGuid());
        if (I >= Size || Data[I] != depex::End) {
          throw Refusal("dependency expression: BEFORE/AFTER must stand alone");
        }
        // Stands for the single value that the END case checks for.
        ++Depth;
        break;
      case depex::Push:
        Word("PUSH " + TakeGuid());
        ++Depth;
        break;
      case depex::And:
      case depex::Or:
        Pop(2, Op == depex::And ? "AND" : "OR");
        ++Depth;
        Word(Op == depex::And ? "AND" : "OR");
        ++I;
        break;
      case depex::Not:
        Pop(1, "NOT");
        ++Depth;
        Word("NOT");
        ++I;
        break;
      case depex::True:
      case depex::False:
        Word(Op == depex::True ? "TRUE" : "FALSE");
        ++Depth;
        ++I;
        break;
      case depex::Sor:
        if (I != 0) {
          throw Refusal("dependency expression: SOR must come first");
        }
        Word("SOR");
        ++I;
        break;
      case depex::End:
        if (Depth != 1) {
          throw Refusal("dependency expression: END leaves " + std::to_string(Depth) + " values, not one");
        }
        if (I + 1 != Size) {
          throw Refusal("dependency expression: bytes follow END");
        }
        Word("END");
        return Text;
      default:
        throw Refusal("dependency expression: unknown opcode " + Hex(Op) + " at " + Hex(I));
    }
  }
  // An empty body also ends here, since the loop never starts.
  throw Refusal("dependency expression has no END");
}

}  // namespace fwpack
