/*
 * Turns the words after the program name into one filled-in Command. The first word selects the
 * command; ffs has its own parser because it alone takes options, while insert and ls refuse them
 * and go by position. Only the values of --compress and --align are checked here; the other values
 * and the paths are stored as given.
 */
#include "tools/fwpack/command_line.h"

namespace fwpack {

const char UsageText[] =
    "usage: fwpack ffs DRIVER.efi OUT.ffs [--guid G] [--name N] [--depex EXPR|FILE]\n"
    "                  [--compress none|lzma|tiano] [--version TEXT] [--align N]\n"
    "       fwpack insert FIRMWARE.fd FILE.ffs... OUT.fd\n"
    "       fwpack ls IMAGE|FILE.ffs\n";

namespace {

Command ParseFfs(const std::vector<std::string> &A) {
  Command C;
  C.Which = Command::Kind::Ffs;
  std::vector<std::string> Positional;
  for (size_t I = 1; I < A.size(); ++I) {
    const std::string &Arg = A[I];
    // Advances the loop's own I, so the value is not parsed again as an option. It is taken even
    // when it begins with a dash.
    auto Value = [&]() -> std::string {
      if (I + 1 >= A.size()) {
        throw UsageError(Arg + " needs a value");
      }
      return A[++I];
    };
    if (Arg == "--guid") {
      C.Ffs.Guid = Value();
    } else if (Arg == "--name") {
      C.Ffs.Name = Value();
    } else if (Arg == "--depex") {
      C.Ffs.Depex = Value();
    } else if (Arg == "--version") {
      C.Ffs.Version = Value();
    } else if (Arg == "--compress") {
      C.Ffs.Compress = Value();
      if (C.Ffs.Compress != "none" && C.Ffs.Compress != "lzma" && C.Ffs.Compress != "tiano") {
        throw UsageError("--compress takes none, lzma or tiano");
      }
    } else if (Arg == "--align") {
      std::string V = Value();
      try {
        size_t Used = 0;
        // Base 0 takes decimal, 0x hexadecimal and leading-zero octal (010 is 8), and Used exposes
        // trailing text such as the K of 16K. The throw below is caught together with stoul's own
        // exceptions, so they all give one message.
        unsigned long N = std::stoul(V, &Used, 0);
        if (Used != V.size() || N == 0 || N > (16ul << 20)) {
          throw std::invalid_argument(V);
        }
        C.Ffs.Align = static_cast<unsigned>(N);
      } catch (const std::exception &) {
        throw UsageError("--align takes a number of bytes, not '" + V + "'");
      }
    } else if (Arg.size() > 1 && Arg[0] == '-') {
      throw UsageError("unknown option " + Arg);
    } else {
      // A lone dash also lands here, as a path.
      Positional.push_back(Arg);
    }
  }
  if (Positional.size() != 2) {
    throw UsageError("ffs takes DRIVER.efi and OUT.ffs");
  }
  C.Ffs.Driver = Positional[0];
  C.Ffs.Output = Positional[1];
  return C;
}

}  // namespace

Command ParseCommandLine(const std::vector<std::string> &A) {
  if (A.empty()) {
    throw UsageError("no command");
  }
  if (A[0] == "--help" || A[0] == "-h" || A[0] == "help") {
    return Command{};
  }
  if (A[0] == "ffs") {
    return ParseFfs(A);
  }
  // Runs before the command word is recognised, so "foo --x" is reported for its option, not its
  // command.
  for (size_t I = 1; I < A.size(); ++I) {
    if (A[I].size() > 1 && A[I][0] == '-') {
      throw UsageError("unknown option " + A[I]);
    }
  }
  Command C;
  if (A[0] == "insert") {
    if (A.size() < 4) {
      throw UsageError("insert takes FIRMWARE.fd, at least one FILE.ffs and OUT.fd");
    }
    C.Which = Command::Kind::Insert;
    C.Insert.Firmware = A[1];
    // The files lie between the first path and the last: "insert a b c d" gives Files b and c and
    // Output d. The size check above keeps the range non-empty.
    C.Insert.Files.assign(A.begin() + 2, A.end() - 1);
    C.Insert.Output = A.back();
    return C;
  }
  if (A[0] == "ls") {
    if (A.size() != 2) {
      throw UsageError("ls takes one IMAGE or FILE.ffs");
    }
    C.Which = Command::Kind::Ls;
    C.Ls.Input = A[1];
    return C;
  }
  throw UsageError("unknown command " + A[0]);
}

}  // namespace fwpack
