// Inputs read whole and outputs written safely, with POSIX calls so that every failure has its
// errno: a new or regular file goes to "OUT.tmp-XXXXXX" beside it and is renamed over OUT after a
// checked close; anything else (a device, a pipe, a symbolic link such as /dev/stdout) is opened
// and written as it is, so that it stays what it was.
#include "tools/cli/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/cli/failure.h"

namespace cli {

Failure IoFailure(const std::string &Path, const std::string &What, int Errno) {
  return Failure(ExitIoError, Path + ": " + What + ": " + std::strerror(Errno));
}

namespace {

std::string Shown(const std::string &Path, bool Output) {
  return Path == StandardStream ? (Output ? "standard output" : "standard input") : Path;
}

bool SameFile(const struct stat &A, const struct stat &B) { return A.st_dev == B.st_dev && A.st_ino == B.st_ino; }

// A name of a descriptor the caller already opened (/dev/stdout, /dev/fd/1, /proc/self/fd/1):
// the caller chose where it goes, so it is written as it is, with no -f and no rename.
bool NamesOpenDescriptor(const std::string &Path) {
  return Path == "/dev/stdout" || Path == "/dev/stderr" || Path.starts_with("/dev/fd/") ||
         Path.starts_with("/proc/self/fd/");
}

void WriteAll(int Fd, std::span<const uint8_t> Data, const std::string &Shown) {
  size_t Done = 0;
  while (Done < Data.size()) {
    ssize_t N = write(Fd, Data.data() + Done, Data.size() - Done);
    if (N < 0 && errno == EINTR) {
      continue;
    }
    if (N <= 0) {
      throw IoFailure(Shown, "cannot be written", N < 0 ? errno : ENOSPC);
    }
    Done += static_cast<size_t>(N);
  }
}

void WriteReplacing(const std::string &Path, std::span<const uint8_t> Data) {
  std::string Temp = Path + ".tmp-XXXXXX";
  int Fd = mkstemp(Temp.data());
  if (Fd < 0) {
    throw IoFailure(Path, "cannot create a file beside it", errno);
  }
  mode_t Mask = umask(0);
  umask(Mask);
  (void)fchmod(Fd, 0666 & ~Mask);  // mkstemp's 0600 would differ from an ordinary new file
  try {
    WriteAll(Fd, Data, Path);
  } catch (...) {
    close(Fd);
    unlink(Temp.c_str());
    throw;
  }
  if (close(Fd) != 0) {
    int Saved = errno;
    unlink(Temp.c_str());
    throw IoFailure(Path, "cannot be written", Saved);
  }
  if (rename(Temp.c_str(), Path.c_str()) != 0) {
    int Saved = errno;
    unlink(Temp.c_str());
    throw IoFailure(Path, "cannot be replaced", Saved);
  }
}

void WriteInPlace(const std::string &Path, std::span<const uint8_t> Data) {
  int Fd = open(Path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (Fd < 0) {
    throw IoFailure(Path, "cannot be opened", errno);
  }
  try {
    WriteAll(Fd, Data, Path);
  } catch (...) {
    close(Fd);
    throw;
  }
  if (close(Fd) != 0) {
    throw IoFailure(Path, "cannot be written", errno);
  }
}

}  // namespace

std::vector<uint8_t> ReadInput(const std::string &Path, uint64_t Limit) {
  bool Stdin = Path == StandardStream;
  std::string Name = Shown(Path, false);
  int Fd = Stdin ? STDIN_FILENO : open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) {
    throw IoFailure(Name, "cannot be opened", errno);
  }
  struct Closer {
    int Fd;
    bool Own;
    ~Closer() {
      if (Own) {
        close(Fd);
      }
    }
  } Close{Fd, !Stdin};
  struct stat Info;
  if (fstat(Fd, &Info) != 0) {
    throw IoFailure(Name, "cannot be read", errno);
  }
  if (S_ISDIR(Info.st_mode)) {
    throw IoFailure(Name, "cannot be read", EISDIR);
  }
  if (S_ISREG(Info.st_mode) && static_cast<uint64_t>(Info.st_size) > Limit) {
    throw Refused(Name + ": " + std::to_string(Info.st_size) + " bytes, more than the " + std::to_string(Limit) +
                  " this command reads");
  }
  std::vector<uint8_t> Data;
  if (S_ISREG(Info.st_mode)) {
    Data.reserve(static_cast<size_t>(Info.st_size));
  }
  uint8_t Chunk[1 << 16];
  for (;;) {
    ssize_t N = read(Fd, Chunk, sizeof(Chunk));
    if (N < 0 && errno == EINTR) {
      continue;
    }
    if (N < 0) {
      throw IoFailure(Name, "cannot be read", errno);
    }
    if (N == 0) {
      return Data;
    }
    if (Data.size() + static_cast<uint64_t>(N) > Limit) {
      throw Refused(Name + ": more than the " + std::to_string(Limit) + " bytes this command reads");
    }
    Data.insert(Data.end(), Chunk, Chunk + N);
  }
}

std::string ReadTextInput(const std::string &Path, uint64_t Limit) {
  std::vector<uint8_t> Data = ReadInput(Path, Limit);
  return std::string(Data.begin(), Data.end());
}

void CheckOutput(const std::string &Path, const OutputRules &Rules) {
  if (Path == StandardStream) {
    if (Rules.BinaryData && !Rules.Force && isatty(STDOUT_FILENO)) {
      throw Refused("standard output is a terminal; binary data is not written to it without -f");
    }
    return;
  }
  struct stat Out;
  if (stat(Path.c_str(), &Out) != 0) {
    if (errno == ENOENT) {
      return;
    }
    throw IoFailure(Path, "cannot be examined", errno);
  }
  if (S_ISDIR(Out.st_mode)) {
    throw IoFailure(Path, "cannot be written", EISDIR);
  }
  for (const std::string &In : Rules.Inputs) {
    struct stat Input;
    if (In != StandardStream && stat(In.c_str(), &Input) == 0 && S_ISREG(Input.st_mode) && SameFile(Input, Out)) {
      throw Refused(Path + ": is the input " + In + "; refusing to overwrite it");
    }
  }
  if (S_ISREG(Out.st_mode) && !Rules.Force && !NamesOpenDescriptor(Path)) {
    throw Refused(Path + ": already exists; -f replaces it");
  }
}

void WriteOutput(const std::string &Path, std::span<const uint8_t> Data, const OutputRules &Rules) {
  CheckOutput(Path, Rules);
  if (Path == StandardStream) {
    WriteStandardOutput(Data);
    return;
  }
  // Decided on the name itself: a link is written through, never replaced by a file.
  struct stat Name;
  if (NamesOpenDescriptor(Path) || (lstat(Path.c_str(), &Name) == 0 && !S_ISREG(Name.st_mode))) {
    WriteInPlace(Path, Data);
  } else {
    WriteReplacing(Path, Data);
  }
}

void WriteStandardOutput(std::span<const uint8_t> Data) {
  if (std::fwrite(Data.data(), 1, Data.size(), stdout) != Data.size() || std::fflush(stdout) != 0) {
    throw IoFailure("standard output", "cannot be written", errno);
  }
}

}  // namespace cli
