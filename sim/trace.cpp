#include "sim/trace.h"

#include <cstdio>

#include "sim/efi_names.h"

namespace sim {

std::vector<TraceRecord> Trace::Calls(const std::string &Name) const {
  std::vector<TraceRecord> Out;
  for (const auto &R : Records) {
    if (R.What == TraceRecord::Kind::Call && R.Name == Name) {
      Out.push_back(R);
    }
  }
  return Out;
}

std::vector<TraceRecord> Trace::Accesses() const {
  std::vector<TraceRecord> Out;
  for (const auto &R : Records) {
    if (R.What != TraceRecord::Kind::Call && R.What != TraceRecord::Kind::Notify && R.What != TraceRecord::Kind::Step) {
      Out.push_back(R);
    }
  }
  return Out;
}

std::string FormatRecord(const TraceRecord &R) {
  char Buf[160];
  switch (R.What) {
    case TraceRecord::Kind::Call:
      return R.Name + "(" + R.Detail + ") = " + StatusName(R.Status) + (R.Injected ? " [injected]" : "");
    case TraceRecord::Kind::IoRead:
    case TraceRecord::Kind::IoWrite:
      std::snprintf(Buf, sizeof Buf, "io%s%u 0x%04llx %s 0x%llx", R.What == TraceRecord::Kind::IoRead ? "read" : "write",
                    R.Width, (unsigned long long)R.Address, R.What == TraceRecord::Kind::IoRead ? "->" : "<-",
                    (unsigned long long)R.Value);
      return Buf;
    case TraceRecord::Kind::MemRead:
    case TraceRecord::Kind::MemWrite:
      std::snprintf(Buf, sizeof Buf, "mem%s%u 0x%08llx %s 0x%llx%s",
                    R.What == TraceRecord::Kind::MemRead ? "read" : "write", R.Width, (unsigned long long)R.Address,
                    R.What == TraceRecord::Kind::MemRead ? "->" : "<-", (unsigned long long)R.Value,
                    R.Detail.empty() ? "" : (" " + R.Detail).c_str());
      return Buf;
    case TraceRecord::Kind::Notify:
      return "notify " + R.Name + " " + R.Detail;
    case TraceRecord::Kind::Step:
      return "-- " + R.Name + (R.Detail.empty() ? "" : " " + R.Detail);
  }
  return "";
}

}  // namespace sim
