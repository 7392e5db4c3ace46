/*
 * Compares FormatNumber's text for doubles near the points where rounding, width or notation
 * changes, then checks how built-in ids and format codes map to a NumberFormatKind. Ids and codes
 * for dates are expected to give kGeneral.
 */
#include "common/workbook/number_format.h"

#include <gtest/gtest.h>

namespace workbook {
namespace {

struct Case {
  const char* name;
  double value;
  NumberFormatKind kind;
  const char* text;
};

TEST(NumberFormatTest, DisplayedTextAtTheEdges) {
  // For kGeneral the switch to an exponent is decided after rounding: 99999999999.7 becomes
  // 100000000000, which has twelve digits, hence 1E+11. Small values depend on the digits they
  // need: 0.00001 fits as it is, while 0.0000123456789 has the same magnitude but becomes
  // 1.23457E-05. The double nearest 2.675 lies slightly below it, so rounding the binary value
  // would give 2.67; the expected 2.68 needs rounding on the decimal digits. With kThousands,
  // rounding comes before grouping, so 999999.5 gains a digit and a second comma.
  const Case cases[] = {
      {"device number in full", 1010101001, NumberFormatKind::kGeneral, "1010101001"},
      {"eleven digits still in full", 99999999999, NumberFormatKind::kGeneral, "99999999999"},
      {"twelve digits switch to exponent", 100000000000, NumberFormatKind::kGeneral, "1E+11"},
      {"rounding up into twelve digits", 99999999999.7, NumberFormatKind::kGeneral, "1E+11"},
      {"negative large", -123456789012, NumberFormatKind::kGeneral, "-1.23457E+11"},
      {"zero", 0, NumberFormatKind::kGeneral, "0"},
      {"half", 0.5, NumberFormatKind::kGeneral, "0.5"},
      {"binary noise hidden", 0.1 + 0.2, NumberFormatKind::kGeneral, "0.3"},
      {"third cut to the width", 1.0 / 3, NumberFormatKind::kGeneral, "0.333333333"},
      {"small exact decimal", 0.00001, NumberFormatKind::kGeneral, "0.00001"},
      {"small with digits to exponent", 0.0000123456789, NumberFormatKind::kGeneral, "1.23457E-05"},
      {"tiny", 1.5e-20, NumberFormatKind::kGeneral, "1.5E-20"},
      {"huge exponent", 1e300, NumberFormatKind::kGeneral, "1E+300"},
      {"integer rounds half away", 2.5, NumberFormatKind::kInteger, "3"},
      {"negative integer rounds half away", -2.5, NumberFormatKind::kInteger, "-3"},
      {"negative rounding to zero has no sign", -0.4, NumberFormatKind::kInteger, "0"},
      {"two places decimal rounding", 2.675, NumberFormatKind::kFixed2, "2.68"},
      {"two places pads", 3, NumberFormatKind::kFixed2, "3.00"},
      {"thousands", 1234567, NumberFormatKind::kThousands, "1,234,567"},
      {"thousands below a thousand", 999, NumberFormatKind::kThousands, "999"},
      {"thousands carry", 999999.5, NumberFormatKind::kThousands, "1,000,000"},
      {"percent", 0.125, NumberFormatKind::kPercent2, "12.50%"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatNumber(c.value, c.kind), c.text) << c.name;
}

// A code that is not recognised falls back to kGeneral, so such a cell shows its plain number.
TEST(NumberFormatTest, FormatsRecognisedByIdAndCode) {
  EXPECT_EQ(NumberFormatFromBuiltinId(49), NumberFormatKind::kGeneral);  // @ shows numbers as General
  EXPECT_EQ(NumberFormatFromBuiltinId(3), NumberFormatKind::kThousands);
  EXPECT_EQ(NumberFormatFromBuiltinId(14), NumberFormatKind::kGeneral);  // dates are not rendered
  EXPECT_EQ(NumberFormatFromCode("0.00"), NumberFormatKind::kFixed2);
  EXPECT_EQ(NumberFormatFromCode("yyyy-mm-dd"), NumberFormatKind::kGeneral);
}

}  // namespace
}  // namespace workbook
