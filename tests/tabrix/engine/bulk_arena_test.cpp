#include "tabrix/engine/bulk_arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace tabrix {
namespace {

struct Piece {
  unsigned char* data;
  size_t bytes;
  unsigned char fill;
};

// Pieces of mixed sizes, some freed and taken again on the way, across
// several blocks: each keeps its own bytes (no two overlap) and is aligned
// for any object.
TEST(BulkArenaTest, PiecesNeverOverlapAcrossBlocksAndReuse) {
  BulkArena arena;
  std::mt19937 random(7);
  std::vector<Piece> live;
  for (int i = 0; i < 20000; ++i) {
    if (!live.empty() && random() % 4 == 0) {
      const size_t at = random() % live.size();
      arena.Free(live[at].data, live[at].bytes);
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
      continue;
    }
    // Mostly small, now and then larger than a whole first block.
    const size_t bytes = i % 5000 == 4999 ? (size_t{5} << 20) : 1 + random() % 3000;
    Piece piece{static_cast<unsigned char*>(arena.Allocate(bytes)), bytes,
                static_cast<unsigned char>(i)};
    ASSERT_EQ(reinterpret_cast<uintptr_t>(piece.data) % alignof(std::max_align_t), 0u);
    std::memset(piece.data, piece.fill, bytes);
    live.push_back(piece);
  }
  for (const Piece& piece : live) {
    for (size_t j = 0; j < piece.bytes; ++j) {
      ASSERT_EQ(piece.data[j], piece.fill) << "piece of " << piece.bytes << " bytes, byte " << j;
    }
  }
}

TEST(BulkArenaTest, FreedPieceServesOnlyTheSameSize) {
  BulkArena arena;
  void* first = arena.Allocate(100);
  arena.Free(first, 100);
  void* larger = arena.Allocate(200);
  EXPECT_NE(larger, first);
  EXPECT_EQ(arena.Allocate(100), first);
  EXPECT_NE(arena.Allocate(100), first) << "a piece is handed out once";
}

// A large piece gives its pages back when freed, but keeps its place in the
// free list: every freed piece of a size is handed out again, whole.
TEST(BulkArenaTest, LargeFreedPiecesAreHandedOutAgain) {
  BulkArena arena;
  constexpr size_t kBytes = (size_t{3} << 20) + 40;
  auto* first = static_cast<unsigned char*>(arena.Allocate(kBytes));
  auto* second = static_cast<unsigned char*>(arena.Allocate(kBytes));
  std::memset(first, 1, kBytes);
  std::memset(second, 2, kBytes);
  arena.Free(first, kBytes);
  arena.Free(second, kBytes);
  ASSERT_EQ(arena.Allocate(kBytes), second);
  ASSERT_EQ(arena.Allocate(kBytes), first);
  std::memset(first, 3, kBytes);
  std::memset(second, 4, kBytes);
  EXPECT_EQ(first[kBytes - 1], 3);
  EXPECT_EQ(second[0], 4);
}

// The vectors of a run grow in the arena, and a vector without one takes
// its large buffers as blocks of their own.
TEST(BulkArenaTest, VectorsKeepTheirContentsWhileGrowing) {
  BulkArena arena;
  BulkVector<uint64_t> inArena{BulkAllocator<uint64_t>(&arena)};
  BulkVector<uint64_t> onItsOwn;
  BulkVector<uint64_t> small{BulkAllocator<uint64_t>(&arena)};
  for (uint64_t i = 0; i < 1000000; ++i) {
    inArena.push_back(i * 3);
    onItsOwn.push_back(i * 5);
    if (i % 1000 == 0) small.push_back(i);
  }
  for (uint64_t i = 0; i < 1000000; ++i) {
    ASSERT_EQ(inArena[i], i * 3);
    ASSERT_EQ(onItsOwn[i], i * 5);
  }
  for (size_t i = 0; i < small.size(); ++i) ASSERT_EQ(small[i], i * 1000);
}

#if defined(__SANITIZE_ADDRESS__)
// Pieces sit inside large blocks, out of the sanitizer's sight unless the
// arena marks them: a freed piece must still be caught.
TEST(BulkArenaDeathTest, UseOfAFreedPieceIsReported) {
  EXPECT_DEATH(
      {
        BulkArena arena;
        auto* piece = static_cast<volatile char*>(arena.Allocate(64));
        arena.Free(const_cast<char*>(piece), 64);
        piece[8] = 1;
      },
      "use-after-poison");
}
#endif

}  // namespace
}  // namespace tabrix
