#include "sim/symbols.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdlib>

#include "sim/efi_names.h"

namespace sim {

// The host programs are linked with -rdynamic, so dladdr sees the driver's functions.
std::string FunctionName(const void *Address) {
  Dl_info Info{};
  if (Address == nullptr || dladdr(Address, &Info) == 0 || Info.dli_sname == nullptr) {
    return HexValue(reinterpret_cast<uint64_t>(Address));
  }
  int Status = 0;
  char *Demangled = abi::__cxa_demangle(Info.dli_sname, nullptr, nullptr, &Status);
  std::string Name = Status == 0 && Demangled != nullptr ? Demangled : Info.dli_sname;
  std::free(Demangled);
  size_t Paren = Name.find('(');
  return Paren == std::string::npos ? Name : Name.substr(0, Paren);
}

}  // namespace sim
