/*
 * Maps whole pages for a copy of the content plus one guard page behind them, and ends the copy
 * exactly where the guard page begins. The object owns the mapping: a move hands it over and
 * empties the source, and the destructor unmaps whatever is still held.
 */
#include "sim/components/guarded_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <utility>

namespace sim {

GuardedBuffer::GuardedBuffer(const std::vector<uint8_t> &Content) : Length(Content.size()) {
  const size_t Page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t DataPages = (Length + Page - 1) / Page;
  MappingSize = (DataPages + 1) * Page;
  Mapping = mmap(nullptr, MappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (Mapping == MAP_FAILED) {
    Mapping = nullptr;
    throw std::runtime_error("cannot map a guarded buffer");
  }
  // With 4096-byte pages, 5000 bytes take two data pages: the guard starts at 8192 and First at
  // 3192. Slack therefore lies in front of the data, and First need not be aligned.
  auto *Guard = static_cast<uint8_t *>(Mapping) + DataPages * Page;
  mprotect(Guard, Page, PROT_NONE);
  First = Guard - Length;
  if (Length != 0) {
    std::memcpy(First, Content.data(), Length);
  }
}

GuardedBuffer::~GuardedBuffer() {
  if (Mapping != nullptr) {
    munmap(Mapping, MappingSize);
  }
}

GuardedBuffer::GuardedBuffer(GuardedBuffer &&Other) noexcept { *this = std::move(Other); }

// The held mapping is released before the new one is taken, so a self-move must be skipped.
GuardedBuffer &GuardedBuffer::operator=(GuardedBuffer &&Other) noexcept {
  if (this != &Other) {
    if (Mapping != nullptr) {
      munmap(Mapping, MappingSize);
    }
    Mapping = std::exchange(Other.Mapping, nullptr);
    MappingSize = std::exchange(Other.MappingSize, 0);
    First = std::exchange(Other.First, nullptr);
    Length = std::exchange(Other.Length, 0);
  }
  return *this;
}

}  // namespace sim
