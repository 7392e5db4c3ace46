// Cell texts kept one after another in one pool, each named by a TextRef of
// eight bytes (where it starts, how long) instead of a string object and a
// heap block per cell. A text used by many cells (a workbook's shared
// string) is stored once and every cell holds the same TextRef.
//
// The pool is a row of fixed-size blocks that never move once made, so a
// view of a text stays valid while more is added; Clear, Truncate, the
// assignments and destruction end every view. A text longer than a block
// gets a run of blocks of its own, so every text is one contiguous piece.
// Offsets count UTF-16 code units from the pool's start; a pool holds at
// most 2^32 of them (an Add past that throws std::bad_alloc, as running out
// of memory does).
//
// Copying copies the text (a copy's TextRefs are the original's). Not
// thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace workbook {

struct TextRef {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;  // 0: the empty text, whatever the offset
};

class TextPool {
 public:
  static constexpr unsigned kBlockBits = 13;
  static constexpr std::size_t kBlockUnits = std::size_t{1} << kBlockBits;  // 16 KiB

  TextPool() = default;
  TextPool(TextPool&&) noexcept = default;
  TextPool& operator=(TextPool&&) noexcept = default;
  TextPool(const TextPool& other);
  TextPool& operator=(const TextPool& other);

  // Stores text; the empty text is not stored.
  TextRef Add(std::u16string_view text);

  std::u16string_view View(TextRef ref) const {
    if (ref.length == 0) return {};
    return {m_slots[ref.offset >> kBlockBits] + (ref.offset & (kBlockUnits - 1)), ref.length};
  }

  // Units of the offset space used so far (text plus the unused ends of
  // blocks); a mark for Truncate.
  std::uint64_t End() const { return m_end; }
  // Drops everything added since End() gave `mark`.
  void Truncate(std::uint64_t mark);
  void Clear() { Truncate(0); }
  // Bytes held in blocks, for measuring.
  std::size_t BytesHeld() const;

 private:
  struct Chunk {
    std::unique_ptr<char16_t[]> data;
    std::uint32_t firstSlot = 0;
    std::uint32_t slotCount = 0;
  };

  char16_t* Place(std::size_t length, std::uint32_t& offset);

  std::vector<Chunk> m_chunks;
  // One entry per block of the offset space: where that block's units are.
  std::vector<char16_t*> m_slots;
  std::uint64_t m_end = 0;
};

}  // namespace workbook
