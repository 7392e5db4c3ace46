// Pieces of the names, keys and dump lines the engine writes once per
// device: decimal numbers as UTF-16 digits, two at a time from a table
// instead of a division per digit, and copies of short texts without a
// library call each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tabrix {

namespace decimal_detail {

struct DigitPairs {
  char16_t pairs[200];
  constexpr DigitPairs() : pairs() {
    for (int i = 0; i < 100; ++i) {
      pairs[2 * i] = static_cast<char16_t>(u'0' + i / 10);
      pairs[2 * i + 1] = static_cast<char16_t>(u'0' + i % 10);
    }
  }
};
inline constexpr DigitPairs kDigitPairs;

}  // namespace decimal_detail

// Widest text WriteDecimal writes: ten digits of a 32-bit value, or `width`
// when that is more.
inline constexpr unsigned kDecimalDigitsLimit = 10;

// Writes `value` in decimal, left-padded with '0' to `width` digits (0 or 1:
// no padding), to `out`, which has room for max(width, 10) units. Returns
// the number of units written.
inline size_t WriteDecimal(uint32_t value, unsigned width, char16_t* out) {
  unsigned count = 1;
  for (uint32_t bound = 10; count < kDecimalDigitsLimit && value >= bound; bound *= 10) ++count;
  const size_t total = count > width ? count : width;
  for (size_t pad = count; pad < width; ++pad) out[pad - count] = u'0';
  // Digits from the last, two at a time; the digits are written in place,
  // as a copy loop would become a library call.
  char16_t* at = out + total;
  while (value >= 100) {
    const char16_t* pair = decimal_detail::kDigitPairs.pairs + 2 * (value % 100);
    value /= 100;
    *--at = pair[1];
    *--at = pair[0];
  }
  if (value >= 10) {
    const char16_t* pair = decimal_detail::kDigitPairs.pairs + 2 * value;
    *--at = pair[1];
    *--at = pair[0];
  } else {
    *--at = static_cast<char16_t>(u'0' + value);
  }
  return total;
}

namespace copy_detail {

// `bytes` (at most 2 * kSize) bytes as two moves of a fixed size, the second
// ending at the end (they may overlap), with the largest size that fits.
template <size_t kSize>
inline void CopyBelowTwice(unsigned char* to, const unsigned char* from, size_t bytes) {
  if constexpr (kSize == 1) {
    if (bytes == 1) *to = *from;
  } else {
    if (bytes < kSize) return CopyBelowTwice<kSize / 2>(to, from, bytes);
    std::memcpy(to, from, kSize);
    std::memcpy(to + bytes - kSize, from + bytes - kSize, kSize);
  }
}

}  // namespace copy_detail

// Copies `bytes` bytes. The texts copied per device are a few dozen bytes,
// where a call to memcpy costs more than the copy itself; up to 128 bytes go
// as fixed-size moves, with no loop the compiler would turn back into a call.
inline void CopySmall(void* out, const void* in, size_t bytes) {
  auto* to = static_cast<unsigned char*>(out);
  const auto* from = static_cast<const unsigned char*>(in);
  if (bytes > 128) {
    std::memcpy(to, from, bytes);
  } else {
    copy_detail::CopyBelowTwice<64>(to, from, bytes);
  }
}

}  // namespace tabrix
