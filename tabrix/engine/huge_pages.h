// A hint to the kernel for the engine's large per-run buffers (the loaded
// document, a million device records): back them with huge pages, one page
// fault per 2 MB instead of one per 4 KB. In a fresh process those faults
// cost more than the work done on the memory.
#pragma once

#include <cstddef>
#include <vector>

namespace tabrix {

// Asks for huge pages under the whole 2 MB pages inside [data, data +
// bytes), which must not be touched yet to gain from it. Only a hint: does
// nothing where the system has no such request.
void PreferHugePages(void* data, size_t bytes);

// `vector` with room for `count` elements, its untouched room hinted as above.
template <typename T>
void ReserveWithHugePages(std::vector<T>& vector, size_t count) {
  vector.reserve(count);
  PreferHugePages(vector.data() + vector.size(), (vector.capacity() - vector.size()) * sizeof(T));
}

}  // namespace tabrix
