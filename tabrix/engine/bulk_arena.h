// Per-run bulk storage of the engine: the many small arrays of one run (a
// vector of device entries per group, a code index per group) drawn from a
// few large blocks offered huge pages, instead of from the ordinary heap in
// pieces too small for them.
//
// BulkArena hands out pieces of its blocks and takes back a piece only for
// reuse by a later request of the same size (a vector growing by doubling
// frees the sizes the next group's vector will ask for; the pages of a
// large free piece go back to the system meanwhile); its blocks go back to
// the system when the arena dies. Pieces never move: a pointer into one
// stays valid until it is freed or the arena dies, so whatever allocates
// from an arena must die before it.
//
// BulkAllocator<T> is the standard-library allocator over an arena. Without
// one it takes large requests (from kBulkBlockThreshold bytes) as blocks of
// their own from huge_pages.h and small ones from operator new, so a
// BulkVector is an ordinary vector whose large buffers get huge pages.
//
// Not thread-safe: an arena belongs to one engine run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace tabrix {

inline constexpr size_t kBulkBlockThreshold = size_t{1} << 20;

class BulkArena {
 public:
  BulkArena() = default;
  ~BulkArena();
  BulkArena(const BulkArena&) = delete;
  BulkArena& operator=(const BulkArena&) = delete;

  // A piece of `bytes` bytes aligned for any object type. Throws
  // std::bad_alloc when the system has no more memory.
  void* Allocate(size_t bytes);
  // Takes back a piece from Allocate with the same `bytes`.
  void Free(void* piece, size_t bytes) noexcept;

 private:
  struct Block {
    void* data;
    size_t bytes;
  };
  // A freed piece holds the next freed piece of its size.
  struct FreeList {
    size_t bytes;
    void* first;
  };

  static size_t PieceBytes(size_t bytes);

  std::vector<Block> m_blocks;
  std::vector<FreeList> m_free;  // a few dozen sizes at most: searched in order
  char* m_next = nullptr;
  char* m_end = nullptr;
};

// Memory for `bytes` bytes from `arena`, or without one as described above.
void* AllocateBulk(BulkArena* arena, size_t bytes);
void FreeBulk(BulkArena* arena, void* piece, size_t bytes) noexcept;

template <typename T>
class BulkAllocator {
 public:
  using value_type = T;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;

  BulkAllocator() noexcept = default;
  explicit BulkAllocator(BulkArena* arena) noexcept : m_arena(arena) {}
  template <typename U>
  BulkAllocator(const BulkAllocator<U>& other) noexcept : m_arena(other.arena()) {}

  T* allocate(size_t count) {
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    static_assert(alignof(T) <= alignof(std::max_align_t));
    return static_cast<T*>(AllocateBulk(m_arena, count * sizeof(T)));
  }
  void deallocate(T* data, size_t count) noexcept { FreeBulk(m_arena, data, count * sizeof(T)); }

  BulkArena* arena() const noexcept { return m_arena; }
  template <typename U>
  friend bool operator==(const BulkAllocator& a, const BulkAllocator<U>& b) noexcept {
    return a.arena() == b.arena();
  }

 private:
  BulkArena* m_arena = nullptr;
};

template <typename T>
using BulkVector = std::vector<T, BulkAllocator<T>>;
using BulkText = std::basic_string<char16_t, std::char_traits<char16_t>, BulkAllocator<char16_t>>;

}  // namespace tabrix
