// Windows side: plain committed pages from VirtualAlloc (zero-filled and
// taken on first touch, like the POSIX mapping); large pages would need the
// "lock pages in memory" privilege, so none are asked for.
#include "tabrix/engine/huge_pages.h"

#include <windows.h>

#include <cstdint>

namespace tabrix {

void* AllocateHugePageBlock(size_t bytes) {
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void FreeHugePageBlock(void* block, size_t) {
  if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
}

void ReleaseHugePageRange(void* data, size_t bytes) {
  // Decommitted and committed again: the pages leave the working set and
  // read as zero when next touched, as on POSIX.
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const uintptr_t page = info.dwPageSize;
  const uintptr_t start = reinterpret_cast<uintptr_t>(data);
  const uintptr_t first = (start + page - 1) & ~(page - 1);
  const uintptr_t end = (start + bytes) & ~(page - 1);
  if (end <= first) return;
  void* pages = reinterpret_cast<void*>(first);
  if (VirtualFree(pages, end - first, MEM_DECOMMIT)) VirtualAlloc(pages, end - first, MEM_COMMIT, PAGE_READWRITE);
}

}  // namespace tabrix
