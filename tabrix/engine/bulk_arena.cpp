#include "tabrix/engine/bulk_arena.h"

#include <algorithm>

#include "tabrix/engine/huge_pages.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Pieces not handed out stay poisoned, so that AddressSanitizer still sees
// a use after free or an overrun inside a block.
#define TABRIX_POISON(data, bytes) ASAN_POISON_MEMORY_REGION(data, bytes)
#define TABRIX_UNPOISON(data, bytes) ASAN_UNPOISON_MEMORY_REGION(data, bytes)
#else
#define TABRIX_POISON(data, bytes) ((void)(data), (void)(bytes))
#define TABRIX_UNPOISON(data, bytes) ((void)(data), (void)(bytes))
#endif

namespace tabrix {
namespace {

// Blocks start at 4 MB (two huge pages: a run of 100,000 devices needs
// about that) and double up to 64 MB, so a million devices take a handful
// of blocks; only the pages touched count against memory.
constexpr size_t kFirstBlockBytes = size_t{4} << 20;
constexpr size_t kLargestBlockBytes = size_t{64} << 20;

}  // namespace

BulkArena::~BulkArena() {
  for (const Block& block : m_blocks) {
    TABRIX_UNPOISON(block.data, block.bytes);
    FreeHugePageBlock(block.data, block.bytes);
  }
}

size_t BulkArena::PieceBytes(size_t bytes) {
  // Room for the free list's link, and alignment for any object type.
  constexpr size_t kAlign = alignof(std::max_align_t);
  const size_t rounded = (std::max(bytes, sizeof(void*)) + kAlign - 1) & ~(kAlign - 1);
  if (rounded < bytes) throw std::bad_alloc();
  return rounded;
}

void* BulkArena::Allocate(size_t bytes) {
  const size_t size = PieceBytes(bytes);
  for (FreeList& list : m_free) {
    if (list.bytes != size || list.first == nullptr) continue;
    void* piece = list.first;
    TABRIX_UNPOISON(piece, size);
    list.first = *static_cast<void**>(piece);
    return piece;
  }
  if (static_cast<size_t>(m_end - m_next) < size) {
    // The rest of the current block stays unused; its untouched pages cost
    // nothing.
    const size_t grown = m_blocks.empty()
                             ? kFirstBlockBytes
                             : std::min(2 * m_blocks.back().bytes, kLargestBlockBytes);
    const size_t blockBytes = std::max(grown, size);
    m_blocks.reserve(m_blocks.size() + 1);
    void* data = AllocateHugePageBlock(blockBytes);
    if (data == nullptr) throw std::bad_alloc();
    m_blocks.push_back({data, blockBytes});
    TABRIX_POISON(data, blockBytes);
    m_next = static_cast<char*>(data);
    m_end = m_next + blockBytes;
  }
  void* piece = m_next;
  m_next += size;
  TABRIX_UNPOISON(piece, size);
  return piece;
}

void BulkArena::Free(void* piece, size_t bytes) noexcept {
  if (piece == nullptr) return;
  const size_t size = PieceBytes(bytes);
  FreeList* list = nullptr;
  for (FreeList& candidate : m_free) {
    if (candidate.bytes == size) list = &candidate;
  }
  if (list == nullptr) {
    try {
      m_free.push_back({size, nullptr});
    } catch (const std::bad_alloc&) {
      return;  // the piece is merely not reused
    }
    list = &m_free.back();
  }
  *static_cast<void**>(piece) = list->first;
  list->first = piece;
  // A vector that doubled its way up leaves every smaller size behind it,
  // as much again as it holds, which no later request may ask for; a large
  // piece's pages go back to the system until it is handed out again. Its
  // first bytes hold the free list's link and stay.
  if (size >= kBulkBlockThreshold) {
    ReleaseHugePageRange(static_cast<char*>(piece) + sizeof(void*), size - sizeof(void*));
  }
  TABRIX_POISON(piece, size);
}

void* AllocateBulk(BulkArena* arena, size_t bytes) {
  if (arena != nullptr) return arena->Allocate(bytes);
  if (bytes < kBulkBlockThreshold) return ::operator new(bytes);
  void* block = AllocateHugePageBlock(bytes);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void FreeBulk(BulkArena* arena, void* piece, size_t bytes) noexcept {
  if (arena != nullptr) {
    arena->Free(piece, bytes);
  } else if (bytes < kBulkBlockThreshold) {
    ::operator delete(piece);
  } else {
    FreeHugePageBlock(piece, bytes);
  }
}

}  // namespace tabrix
