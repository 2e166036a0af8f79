// Host memory that the driver reads through pointers (the BBS table, device paths), placed flush
// against an inaccessible page: a read past the last byte faults at once instead of passing unseen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

class GuardedBuffer {
 public:
  GuardedBuffer() = default;
  explicit GuardedBuffer(const std::vector<uint8_t> &Content);
  ~GuardedBuffer();
  GuardedBuffer(GuardedBuffer &&Other) noexcept;
  GuardedBuffer &operator=(GuardedBuffer &&Other) noexcept;
  GuardedBuffer(const GuardedBuffer &) = delete;
  GuardedBuffer &operator=(const GuardedBuffer &) = delete;

  // The first byte; with an empty content, the first byte of the guard page.
  uint8_t *Data() const { return First; }
  size_t Size() const { return Length; }

 private:
  void *Mapping = nullptr;
  size_t MappingSize = 0;
  uint8_t *First = nullptr;
  size_t Length = 0;
};

}  // namespace sim
