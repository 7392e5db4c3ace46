// Windows side: plain committed pages from VirtualAlloc (zero-filled and
// taken on first touch, like the POSIX mapping); large pages would need the
// "lock pages in memory" privilege, so none are asked for.
#include "tabrix/engine/huge_pages.h"

#include <windows.h>

namespace tabrix {

void* AllocateHugePageBlock(size_t bytes) {
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void FreeHugePageBlock(void* block, size_t) {
  if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace tabrix
