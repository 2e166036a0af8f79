// A fixed-capacity list of what a model observed, in order: the models allocate nothing. A record
// beyond the capacity is counted in Dropped, so a report can say that it is incomplete.
#pragma once

#include "driver/platform/uefi_base.h"

namespace models {

template <typename T, UINTN Capacity> class Records {
 public:
  // The new record, or null when the list is full.
  T *Add(const T &Record) {
    if (Used == Capacity) {
      ++Dropped;
      return nullptr;
    }
    Items[Used] = Record;
    return &Items[Used++];
  }
  VOID Clear() { Used = Dropped = 0; }
  UINTN Count() const { return Used; }
  UINTN DroppedCount() const { return Dropped; }
  const T &operator[](UINTN I) const { return Items[I]; }
  T &operator[](UINTN I) { return Items[I]; }
  const T *begin() const { return Items; }
  const T *end() const { return Items + Used; }
  T *begin() { return Items; }
  T *end() { return Items + Used; }

 private:
  T Items[Capacity]{};
  UINTN Used = 0;
  UINTN Dropped = 0;
};

}  // namespace models
