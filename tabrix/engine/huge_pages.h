// Memory for the engine's large per-run buffers (the loaded document, a
// million device records, the device entries): blocks that the kernel may
// back with huge pages, one page fault per 2 MB instead of one per 4 KB. In
// a fresh process those faults cost more than the work done on the memory.
//
// One file per system: huge_pages_posix.cpp asks for huge pages, and
// huge_pages_win32.cpp takes plain pages (large pages there need a
// privilege an installer's account does not hold).
#pragma once

#include <cstddef>

namespace tabrix {

inline constexpr size_t kHugePageBytes = size_t{2} << 20;

// A zero-filled block of at least `bytes` bytes, page-aligned (on a 2 MB
// boundary and offered huge pages where the system has them); nullptr when
// the system refuses. Its pages are
// taken only as they are first touched. Released with FreeHugePageBlock
// and the same `bytes`.
void* AllocateHugePageBlock(size_t bytes);
void FreeHugePageBlock(void* block, size_t bytes);
// Gives the whole pages inside `bytes` bytes at `data` (part of a block) back
// to the system while keeping the range usable: their contents are lost
// (zero on POSIX, undefined on Windows) and they count against memory only
// once touched again.
void ReleaseHugePageRange(void* data, size_t bytes);

}  // namespace tabrix
