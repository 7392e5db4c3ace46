/*
 * Converts dialog units to pixels in integer arithmetic, keeping no state. BaseUnitsFromFont gives
 * the units that callers pass back in; ControlPixels and ClientPixels apply the template's own
 * rounding through DialogUnitsToPixels.
 */
#include "common/dialog/dialog_units.h"

#include <cstdint>

namespace common {
namespace {

// value * numerator / denominator (a positive divisor), rounded to the
// nearest integer with halves away from zero, as Windows' MulDiv rounds; the
// product is taken in 64 bits.
int Scale(int value, int numerator, int denominator) {
  const std::int64_t product = static_cast<std::int64_t>(value) * numerator;
  // Division truncates towards zero, so half is added with the product's sign: 5 * 6 / 4 gives (30
  // + 2) / 4 = 8, and -5 gives -8.
  const std::int64_t half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator
                                       : (product - half) / denominator);
}

}  // namespace

DialogBaseUnits BaseUnitsFromFont(int alphabetAdvance, int lineHeight) {
  // An advance of 390 gives 15, then (15 + 1) / 2 = 8.
  return {(alphabetAdvance / 26 + 1) / 2, lineHeight};
}

PixelRect DialogUnitsToPixels(const DialogBaseUnits& units, const DialogRect& rect,
                              DialogRounding rounding) {
  const int left = Scale(rect.x, units.x, 4);
  const int top = Scale(rect.y, units.y, 8);
  if (rounding == DialogRounding::kSizes)
    return {left, top, Scale(rect.cx, units.x, 4), Scale(rect.cy, units.y, 8)};
  // With units.x 6, x 1 and cx 1, the edges are 2 and 3, so the width is 1; kSizes would give 2.
  const int right = Scale(rect.x + rect.cx, units.x, 4);
  const int bottom = Scale(rect.y + rect.cy, units.y, 8);
  return {left, top, right - left, bottom - top};
}

PixelRect ControlPixels(const DialogBaseUnits& units, const DialogTemplate& dialog,
                        const DialogControl& control) {
  return DialogUnitsToPixels(units, control.rect, dialog.rounding);
}

PixelRect ClientPixels(const DialogBaseUnits& units, const DialogTemplate& dialog) {
  return DialogUnitsToPixels(units, {0, 0, dialog.cx, dialog.cy}, dialog.rounding);
}

}  // namespace common
