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
  // Reset pages stay committed (a later touch cannot fail for want of
  // commit) but need not be kept; unlocking pages that were never locked
  // takes them out of the working set.
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const uintptr_t page = info.dwPageSize;
  const uintptr_t start = reinterpret_cast<uintptr_t>(data);
  const uintptr_t first = (start + page - 1) & ~(page - 1);
  const uintptr_t end = (start + bytes) & ~(page - 1);
  if (end <= first) return;
  void* pages = reinterpret_cast<void*>(first);
  if (VirtualAlloc(pages, end - first, MEM_RESET, PAGE_READWRITE) != nullptr) VirtualUnlock(pages, end - first);
}

}  // namespace tabrix
