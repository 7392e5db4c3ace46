// A hash table from 64-bit keys (packed device codes) to small values, in
// one flat array with linear probing: the engine looks up a million codes a
// run, and a node per entry would cost more than the entries themselves.
//
// Values are default-constructed when a key is first found by Insert. The
// slots come from a BulkArena when one is given (it must outlive the
// table), else as bulk_arena.h's BulkAllocator takes them. Not thread-safe;
// owned by whoever holds the engine lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "tabrix/engine/bulk_arena.h"

namespace tabrix {

template <typename Value>
class FlatTable {
 public:
  FlatTable() = default;
  explicit FlatTable(BulkArena* arena) : m_slots(BulkAllocator<Slot>(arena)) {}

  size_t size() const { return m_size + (m_hasEmptyKey ? 1 : 0); }
  bool empty() const { return size() == 0; }
  void clear() {
    m_slots.clear();
    m_size = 0;
    m_shift = 64;
    m_hasEmptyKey = false;
    m_emptyKeyValue = Value{};
  }
  void reserve(size_t count) {
    if (Wanted(count) > m_slots.size()) Rehash(Wanted(count));
  }

  // The value of `key`, inserted when missing; `added` says which.
  Value& Insert(uint64_t key, bool* added) {
    if (key == kEmpty) {
      *added = !m_hasEmptyKey;
      m_hasEmptyKey = true;
      return m_emptyKeyValue;
    }
    if (Wanted(m_size + 1) > m_slots.size()) Rehash(Wanted(m_size + 1));
    Slot* slot = Probe(key);
    *added = slot->key == kEmpty;
    if (*added) {
      slot->key = key;
      ++m_size;
    }
    return slot->value;
  }
  const Value* Find(uint64_t key) const {
    if (key == kEmpty) return m_hasEmptyKey ? &m_emptyKeyValue : nullptr;
    if (m_size == 0) return nullptr;
    const Slot* slot = const_cast<FlatTable*>(this)->Probe(key);
    return slot->key != kEmpty ? &slot->value : nullptr;
  }

 private:
  // The all-ones key marks a free slot; that key itself is kept aside.
  static constexpr uint64_t kEmpty = ~uint64_t{0};
  struct Slot {
    uint64_t key = kEmpty;
    [[no_unique_address]] Value value{};
  };

  // Slots for `count` keys at a load of at most 3/4.
  static size_t Wanted(size_t count) { return count + count / 3 + 1; }

  Slot* Probe(uint64_t key) {
    const size_t mask = m_slots.size() - 1;
    size_t at = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> m_shift) & mask;
    while (m_slots[at].key != kEmpty && m_slots[at].key != key) at = (at + 1) & mask;
    return &m_slots[at];
  }

  void Rehash(size_t wanted) {
    size_t capacity = 16;
    int bits = 4;
    while (capacity < wanted) {
      capacity *= 2;
      ++bits;
    }
    BulkVector<Slot> old(m_slots.get_allocator());
    old.swap(m_slots);
    m_slots.assign(capacity, Slot{});
    m_shift = 64 - bits;
    m_size = 0;
    for (Slot& slot : old) {
      if (slot.key == kEmpty) continue;
      bool added = false;
      Insert(slot.key, &added) = std::move(slot.value);
    }
  }

  BulkVector<Slot> m_slots;
  size_t m_size = 0;
  int m_shift = 64;
  bool m_hasEmptyKey = false;
  Value m_emptyKeyValue{};
};

// A set of 64-bit keys.
class FlatSet {
 public:
  FlatSet() = default;
  explicit FlatSet(BulkArena* arena) : m_table(arena) {}

  size_t size() const { return m_table.size(); }
  void clear() { m_table.clear(); }
  void reserve(size_t count) { m_table.reserve(count); }
  // True when `key` was not in the set yet.
  bool insert(uint64_t key) {
    bool added = false;
    m_table.Insert(key, &added);
    return added;
  }
  bool contains(uint64_t key) const { return m_table.Find(key) != nullptr; }

 private:
  struct Nothing {};
  FlatTable<Nothing> m_table;  // an empty value takes no room in a slot
};

}  // namespace tabrix
