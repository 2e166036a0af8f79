/*
 * Reads a file into memory whole and writes one through a temporary sibling, with failures thrown
 * as Refusal.
 */
#include "tools/fwpack/file_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace fwpack {

Bytes ReadWholeFile(const std::string &Path) {
  std::ifstream In(Path, std::ios::binary);
  if (!In) {
    throw Refusal("cannot open " + Path);
  }
  return Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

void WriteFileAtomically(const std::string &Path, const Bytes &Data) {
  std::string Temp = Path + ".tmp-XXXXXX";
  int Fd = mkstemp(Temp.data());
  if (Fd < 0) {
    throw Refusal("cannot create a file beside " + Path);
  }
  // The mask can be read only by setting it, so it goes to 0 and straight back. mkstemp makes the
  // file private to its owner, and without the fchmod the renamed output would stay so; a mask of
  // 022 gives mode 0644.
  mode_t Mask = umask(0);
  umask(Mask);
  (void)fchmod(Fd, 0666 & ~Mask);
  size_t Done = 0;
  while (Done < Data.size()) {
    ssize_t N = write(Fd, Data.data() + Done, Data.size() - Done);
    if (N <= 0) {
      close(Fd);
      unlink(Temp.c_str());
      throw Refusal("cannot write " + Path);
    }
    Done += static_cast<size_t>(N);
  }
  if (close(Fd) != 0 || rename(Temp.c_str(), Path.c_str()) != 0) {
    unlink(Temp.c_str());
    throw Refusal("cannot write " + Path);
  }
}

}  // namespace fwpack
