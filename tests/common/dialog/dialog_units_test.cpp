/*
 * Checks the conversion from dialog units to pixels, in which a horizontal unit is a quarter of
 * the base width and a vertical unit an eighth of the base height. One parameterized test runs two
 * tables: kEdges rounds both edges and takes the size as their difference, while kSizes rounds
 * position and size separately. The remaining tests cover the base units derived from a font and
 * the path of a template's rounding to its controls and client area.
 */
#include "common/dialog/dialog_units.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>

namespace common {

// Declared in common because argument-dependent lookup for PixelRect, which GoogleTest relies on,
// would not reach the unnamed namespace below.
void PrintTo(const PixelRect& rect, std::ostream* out) {
  *out << "(" << rect.left << ", " << rect.top << ") " << rect.width << " x " << rect.height;
}

namespace {

constexpr DialogBaseUnits kSimSun{6, 12};  // 宋体 9 pt at 96 dpi
// A height of 13 makes a vertical unit 1.625 pixels, so fractions other than one half arise; with
// 12 it is 1.5.
constexpr DialogBaseUnits kOddHeight{6, 13};

struct ConversionCase {
  const char* name;
  DialogBaseUnits units;
  DialogRect rect;
  DialogRounding rounding;
  PixelRect expected;
};

void PrintTo(const ConversionCase& c, std::ostream* out) { *out << c.name; }

class DialogUnitsToPixelsTest : public testing::TestWithParam<ConversionCase> {};

TEST_P(DialogUnitsToPixelsTest, GivesTheWindowsPixels) {
  const ConversionCase& c = GetParam();
  EXPECT_EQ(DialogUnitsToPixels(c.units, c.rect, c.rounding), c.expected);
}

// In the negative case the left edge -10.5 becomes -11 and the right edge 7 * 6 / 4 = 10.5 becomes
// 11, hence width 22. In the far case 200000000 * 40 exceeds 32 bits although the quotient fits,
// so the product needs a wider type.
INSTANTIATE_TEST_SUITE_P(
    Edges, DialogUnitsToPixelsTest,
    testing::Values(
        ConversionCase{"whole dialog", kSimSun, {0, 0, 494, 315}, DialogRounding::kEdges, {0, 0, 741, 473}},
        // 103 * 6 / 4 = 154.5 rounds up; the right edge 180 * 6 / 4 = 270
        // is exactly where the neighbour starting at 180 begins.
        ConversionCase{"half pixel left edge", kSimSun, {103, 90, 77, 23}, DialogRounding::kEdges, {155, 135, 115, 35}},
        ConversionCase{"its right neighbour", kSimSun, {180, 90, 77, 23}, DialogRounding::kEdges, {270, 135, 116, 35}},
        ConversionCase{"empty", kSimSun, {10, 10, 0, 0}, DialogRounding::kEdges, {15, 15, 0, 0}},
        ConversionCase{"negative origin rounds away from zero", kSimSun, {-7, -3, 14, 6}, DialogRounding::kEdges, {-11, -5, 22, 10}},
        ConversionCase{"no font yet", {0, 0}, {17, 7, 49, 19}, DialogRounding::kEdges, {0, 0, 0, 0}},
        ConversionCase{"far out without overflow", {40, 80}, {200000000, 100000000, 1, 1}, DialogRounding::kEdges,
                       {2000000000, 1000000000, 10, 10}}));

// By edges the 49 wide control ends at 56 * 6 / 4 = 84, and 84 - 11 = 73, one pixel less than its
// width rounded alone.
INSTANTIATE_TEST_SUITE_P(
    Sizes, DialogUnitsToPixelsTest,
    testing::Values(
        ConversionCase{"whole dialog", kOddHeight, {0, 0, 516, 380}, DialogRounding::kSizes, {0, 0, 774, 618}},
        // 7 * 6 / 4 = 10.5 and 7 * 13 / 8 = 11.375 round to 11 each; the width
        // 49 * 6 / 4 = 73.5 rounds on its own, to 74.
        ConversionCase{"halves round up", kOddHeight, {7, 7, 49, 19}, DialogRounding::kSizes, {11, 11, 74, 31}},
        ConversionCase{"same control by edges", kOddHeight, {7, 7, 49, 19}, DialogRounding::kEdges, {11, 11, 73, 31}},
        ConversionCase{"size independent of place", kSimSun, {103, 90, 77, 23}, DialogRounding::kSizes, {155, 135, 116, 35}}));

// Both roundings agree wherever no half pixel arises, so a template's
// choice matters only at odd unit positions.
TEST(DialogUnitsToPixels, RoundingsAgreeOnWholePixels) {
  // Two pixels to a unit in both directions, so no fraction can arise.
  const DialogBaseUnits units{8, 16};
  for (const DialogRect rect : {DialogRect{0, 0, 516, 380}, DialogRect{17, 7, 49, 19}, DialogRect{103, 90, 77, 23}})
    EXPECT_EQ(DialogUnitsToPixels(units, rect, DialogRounding::kEdges),
              DialogUnitsToPixels(units, rect, DialogRounding::kSizes));
}

// The alphabet's width is divided by 26 letter pairs, then halved: 338 / 26 = 13 gives 7. The line
// height passes through unchanged.
TEST(BaseUnitsFromFont, AverageWidthIsHalvedWithRounding) {
  const struct {
    int alphabet, lineHeight;
    DialogBaseUnits expected;
  } cases[] = {
      {312, 12, {6, 12}},  // 12 per letter pair: 6
      {338, 14, {7, 14}},  // 13: 6.5 rounds up
      {344, 14, {7, 14}},  // 13.2: the division drops the fraction first
      {0, 0, {0, 0}},
  };
  for (const auto& c : cases) {
    const DialogBaseUnits units = BaseUnitsFromFont(c.alphabet, c.lineHeight);
    EXPECT_EQ(units.x, c.expected.x) << c.alphabet;
    EXPECT_EQ(units.y, c.expected.y) << c.alphabet;
  }
}

// A template's controls and client area follow the template's rounding.
TEST(ControlPixels, FollowsTheTemplatesRounding) {
  constexpr std::array kControls = {
      DialogControl{1, ControlClass::kButton, kStylePlain, u"A", {7, 7, 49, 19}},
  };
  DialogTemplate dialog{100, u"T", u"宋体", 9, 235, 55, kControls, {}};
  EXPECT_EQ(ControlPixels(kOddHeight, dialog, kControls[0]), (PixelRect{11, 11, 73, 31}));
  // Only the rounding changes between the two expectations, so the step from 73 to 74 shows that
  // it is read from the template.
  dialog.rounding = DialogRounding::kSizes;
  EXPECT_EQ(ControlPixels(kOddHeight, dialog, kControls[0]), (PixelRect{11, 11, 74, 31}));
  // 235 * 6 / 4 = 352.5 gives 353 and 55 * 13 / 8 = 89.375 gives 89; with the origin at 0 both
  // roundings agree here.
  EXPECT_EQ(ClientPixels(kOddHeight, dialog), (PixelRect{0, 0, 353, 89}));
}

}  // namespace
}  // namespace common
