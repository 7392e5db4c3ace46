// POSIX side: an anonymous mapping, cut to a 2 MB boundary so that every
// page of it can be a huge one, with madvise(MADV_HUGEPAGE) where the
// system has it (Linux with transparent huge pages in "madvise" mode).
#include "tabrix/engine/huge_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace tabrix {
namespace {

size_t RoundUp(size_t bytes) { return (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1); }

// Only a hint, for a block not touched yet.
void PreferHugePages(void* block, size_t bytes) {
#ifdef MADV_HUGEPAGE
  madvise(block, bytes, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

}  // namespace

void* AllocateHugePageBlock(size_t bytes) {
  const size_t size = RoundUp(bytes);
  if (size < bytes || size + kHugePageBytes < size) return nullptr;
  // One huge page more than needed, then the ends cut off to the boundary.
  void* mapped = mmap(nullptr, size + kHugePageBytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  const uintptr_t tail = aligned + size;
  const uintptr_t mappedEnd = start + size + kHugePageBytes;
  if (mappedEnd > tail) munmap(reinterpret_cast<void*>(tail), mappedEnd - tail);
  void* block = reinterpret_cast<void*>(aligned);
  PreferHugePages(block, size);
  return block;
}

void FreeHugePageBlock(void* block, size_t bytes) {
  if (block != nullptr) munmap(block, RoundUp(bytes));
}

void ReleaseHugePageRange(void* data, size_t bytes) {
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t start = reinterpret_cast<uintptr_t>(data);
  const uintptr_t first = (start + page - 1) & ~(page - 1);
  const uintptr_t end = (start + bytes) & ~(page - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

}  // namespace tabrix
