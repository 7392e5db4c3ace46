#include "common/workbook/text_pool.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace workbook {
namespace {

constexpr std::uint64_t kMaxUnits = std::uint64_t{1} << 32;

template <typename Vector>
void Grow(Vector& v, std::size_t size) {
  if (size > v.capacity()) v.reserve(std::max(size, 2 * v.capacity()));
}

}  // namespace

TextPool::TextPool(const TextPool& other) : m_end(other.m_end) {
  m_chunks.reserve(other.m_chunks.size());
  m_slots.resize(other.m_slots.size());
  for (const Chunk& chunk : other.m_chunks) {
    const std::size_t units = std::size_t{chunk.slotCount} << kBlockBits;
    Chunk copy;
    copy.data.reset(new char16_t[units]);
    std::memcpy(copy.data.get(), chunk.data.get(), units * sizeof(char16_t));
    copy.firstSlot = chunk.firstSlot;
    copy.slotCount = chunk.slotCount;
    for (std::uint32_t s = 0; s < chunk.slotCount; ++s)
      m_slots[chunk.firstSlot + s] = copy.data.get() + (std::size_t{s} << kBlockBits);
    m_chunks.push_back(std::move(copy));
  }
}

TextPool& TextPool::operator=(const TextPool& other) {
  if (this != &other) *this = TextPool(other);
  return *this;
}

char16_t* TextPool::Place(std::size_t length, std::uint32_t& offset) {
  const std::uint64_t used = m_end & (kBlockUnits - 1);
  // The current block takes the text when it fits in what is left of it.
  if (used != 0 && length <= kBlockUnits - used) {
    offset = static_cast<std::uint32_t>(m_end);
    char16_t* at = m_slots[m_end >> kBlockBits] + used;
    m_end += length;
    return at;
  }
  const std::uint64_t start = (m_end + kBlockUnits - 1) & ~std::uint64_t{kBlockUnits - 1};
  const std::size_t slots = (length + kBlockUnits - 1) >> kBlockBits;
  if (start + (std::uint64_t{slots} << kBlockBits) > kMaxUnits) throw std::bad_alloc();
  Chunk chunk;
  chunk.data.reset(new char16_t[slots << kBlockBits]);
  chunk.firstSlot = static_cast<std::uint32_t>(start >> kBlockBits);
  chunk.slotCount = static_cast<std::uint32_t>(slots);
  // Room first, so that nothing below can throw once the block is made; by
  // doubling, as a reserve of one more each time would copy both lists at
  // every block (quadratic in the pool's size).
  Grow(m_chunks, m_chunks.size() + 1);
  Grow(m_slots, chunk.firstSlot + slots);
  m_slots.resize(chunk.firstSlot, nullptr);
  for (std::size_t s = 0; s < slots; ++s) m_slots.push_back(chunk.data.get() + (s << kBlockBits));
  char16_t* at = chunk.data.get();
  m_chunks.push_back(std::move(chunk));
  offset = static_cast<std::uint32_t>(start);
  // A text of whole blocks leaves no room behind it; the next text starts a
  // block of its own.
  m_end = start + length;
  if ((m_end & (kBlockUnits - 1)) == 0 && slots > 1) m_end = start + (std::uint64_t{slots} << kBlockBits);
  return at;
}

TextRef TextPool::Add(std::u16string_view text) {
  if (text.empty()) return {};
  TextRef ref;
  ref.length = static_cast<std::uint32_t>(text.size());
  if (text.size() > kMaxUnits) throw std::bad_alloc();
  char16_t* at = Place(text.size(), ref.offset);
  std::memcpy(at, text.data(), text.size() * sizeof(char16_t));
  return ref;
}

void TextPool::Truncate(std::uint64_t mark) {
  if (mark >= m_end) return;
  const std::uint64_t keptSlots = (mark + kBlockUnits - 1) >> kBlockBits;
  while (!m_chunks.empty() && m_chunks.back().firstSlot >= keptSlots) m_chunks.pop_back();
  m_slots.resize(std::min<std::uint64_t>(m_slots.size(), keptSlots));
  m_end = mark;
}

std::size_t TextPool::BytesHeld() const {
  std::size_t slots = 0;
  for (const Chunk& chunk : m_chunks) slots += chunk.slotCount;
  return (slots << kBlockBits) * sizeof(char16_t);
}

}  // namespace workbook
