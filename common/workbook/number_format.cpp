/*
 * Turns a double into display text by decimal digit arithmetic instead of printing it with a
 * printf format. FormatNumber picks the format; ToDecimal breaks the value into a sign, digits and
 * a power of ten; RoundAt cuts that to the wanted place; RenderFixed or RenderScientific writes it
 * out. Zero is held as no digits with exponent 0, and the helpers keep it so. The two
 * NumberFormatFrom functions only choose the kind and fall back to General.
 */
#include "common/workbook/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace workbook {
namespace {

// value = digits[0].digits[1..] x 10^exponent; no digits means zero.
struct Decimal {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

// Shortens the digits to the significant ones, so digits.size() can be compared as a count of
// them; FormatGeneral relies on this.
void StripTrailingZeros(Decimal& d) {
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) d.exponent = 0;
}

Decimal ToDecimal(double value) {
  Decimal d;
  // Also catches -0.0, which compares equal to 0 and so never gets a minus sign.
  if (value == 0 || !std::isfinite(value)) return d;
  d.negative = value < 0;
  char buf[64];
  // One digit before the point and 14 after it give 15 significant digits; 2.675 becomes
  // "2.67500000000000e+00", which hides the binary error below the last digit. The sign is already
  // stored, so the text starts with a digit.
  auto result = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
  std::string text(buf, result.ptr);
  std::size_t e = text.find('e');
  for (std::size_t i = 0; i < e; ++i)
    if (text[i] != '.') d.digits.push_back(text[i]);
  // atoi takes the sign too: "-03" gives -3.
  d.exponent = std::atoi(text.c_str() + e + 1);
  StripTrailingZeros(d);
  return d;
}

// Keeps the digits worth 10^place and more, rounding half away from zero.
Decimal RoundAt(Decimal d, int place) {
  if (d.digits.empty()) return d;
  // Number of leading digits that stay. For 2.675 at place -2 it is 0 + 2 + 1 = 3, so the fourth
  // digit, 5, decides and 267 becomes 268.
  int kept = d.exponent - place + 1;
  if (kept >= static_cast<int>(d.digits.size())) return d;
  // Even the first digit lies more than one place below the rounding place, as with 0.04 at place
  // 0, so the result is zero. At kept == 0 the first digit still decides: 0.5 becomes 1.
  if (kept < 0) return Decimal{};
  bool up = d.digits[kept] >= '5';
  d.digits.resize(kept);
  if (up) {
    int i = kept - 1;
    // The carry runs left through nines. If it passes the first digit, a new 1 goes in front and
    // the exponent grows: 99.5 at place 0 goes from 99 to 00 to 100.
    for (; i >= 0 && d.digits[i] == '9'; --i) d.digits[i] = '0';
    if (i >= 0) {
      ++d.digits[i];
    } else {
      d.digits.insert(d.digits.begin(), '1');
      ++d.exponent;
    }
  }
  StripTrailingZeros(d);
  // A negative value rounded away shows no sign: -0.004 to two places is "0.00".
  if (d.digits.empty()) d.negative = false;
  return d;
}

// Places outside the stored digits read as '0', which supplies both the zeros after a decimal
// point and those that StripTrailingZeros removed.
char DigitAt(const Decimal& d, int power) {
  int index = d.exponent - power;
  return index >= 0 && index < static_cast<int>(d.digits.size()) ? d.digits[index] : '0';
}

// Fixed-point text with exactly `decimals` places, or with trailing zeros of
// the fraction dropped when trimFraction is set.
std::string RenderFixed(const Decimal& d, int decimals, bool thousands, bool trimFraction) {
  std::string integer;
  // Starts no lower than the units place, so 0.05 still gets its leading 0.
  for (int power = std::max(d.exponent, 0); power >= 0; --power) integer.push_back(DigitAt(d, power));
  if (d.digits.empty()) integer = "0";
  if (thousands) {
    // Works from the right, so earlier insertions do not shift later positions: 1234567 becomes
    // 1234,567 and then 1,234,567.
    for (int i = static_cast<int>(integer.size()) - 3; i > 0; i -= 3) integer.insert(i, ",");
  }
  std::string fraction;
  for (int power = -1; power >= -decimals; --power) fraction.push_back(DigitAt(d, power));
  if (trimFraction)
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  std::string text = (d.negative && !d.digits.empty() ? "-" : "") + integer;
  if (!fraction.empty()) text += "." + fraction;
  return text;
}

// Needs at least one digit; FormatGeneral returns "0" for zero before it gets here.
std::string RenderScientific(const Decimal& d) {
  std::string text = d.negative ? "-" : "";
  text.push_back(d.digits[0]);
  if (d.digits.size() > 1) text += "." + d.digits.substr(1);
  int e = std::abs(d.exponent);
  text += d.exponent < 0 ? "E-" : "E+";
  if (e < 10) text.push_back('0');
  text += std::to_string(e);
  return text;
}

constexpr int kGeneralWidth = 11;

std::string FormatGeneral(double value) {
  Decimal d = ToDecimal(value);
  if (d.digits.empty()) return "0";
  Decimal scientific = RoundAt(d, d.exponent - 5);  // d.ddddd E+xx fills the width
  if (d.exponent >= 0) {
    // Places left after the integer digits and the point: 1234.5678 has exponent 3, so 11 - 4 - 1
    // = 6.
    int decimals = std::max(0, kGeneralWidth - (d.exponent + 1) - 1);
    Decimal fixed = RoundAt(d, -decimals);
    // Tests the rounded exponent, since rounding can add a digit: 99999999999.5 becomes a 12-digit
    // number and is shown as 1E+11.
    if (fixed.exponent < kGeneralWidth) return RenderFixed(fixed, decimals, false, true);
    return RenderScientific(scientific);
  }
  constexpr int kSmallDecimals = kGeneralWidth - 2;  // "0." then the places
  Decimal fixed = RoundAt(d, -kSmallDecimals);
  // 0.00012345 keeps all five digits in nine places and stays decimal. 0.0000123456 would keep
  // five of its six, so it becomes 1.23456E-05.
  if (!fixed.digits.empty() && fixed.digits.size() >= scientific.digits.size())
    return RenderFixed(fixed, kSmallDecimals, false, true);
  return RenderScientific(scientific);
}

std::string FormatFixed(double value, int decimals, bool thousands, int scale) {
  Decimal d = ToDecimal(value);
  // Percent moves the decimal exponent instead of multiplying the double, which adds no binary
  // error: 0.125 becomes 12.5.
  d.exponent += scale;
  if (d.digits.empty()) d.exponent = 0;
  return RenderFixed(RoundAt(d, -decimals), decimals, thousands, false);
}

}  // namespace

NumberFormatKind NumberFormatFromBuiltinId(int id) {
  switch (id) {
    case 1: return NumberFormatKind::kInteger;
    case 2: return NumberFormatKind::kFixed2;
    case 3: return NumberFormatKind::kThousands;
    case 4: return NumberFormatKind::kThousands2;
    case 9: return NumberFormatKind::kPercent;
    case 10: return NumberFormatKind::kPercent2;
    default: return NumberFormatKind::kGeneral;  // 0 General, 49 @, and what we do not render
  }
}

// Compares the whole code exactly, so a variant such as "0.000" falls back to General.
NumberFormatKind NumberFormatFromCode(std::string_view code) {
  if (code == "0") return NumberFormatKind::kInteger;
  if (code == "0.00") return NumberFormatKind::kFixed2;
  if (code == "#,##0") return NumberFormatKind::kThousands;
  if (code == "#,##0.00") return NumberFormatKind::kThousands2;
  if (code == "0%") return NumberFormatKind::kPercent;
  if (code == "0.00%") return NumberFormatKind::kPercent2;
  return NumberFormatKind::kGeneral;
}

std::string FormatNumber(double value, NumberFormatKind kind) {
  // Must come before the switch, because ToDecimal would turn NaN into zero.
  if (std::isnan(value)) return "#NUM!";
  switch (kind) {
    case NumberFormatKind::kGeneral: return FormatGeneral(value);
    case NumberFormatKind::kInteger: return FormatFixed(value, 0, false, 0);
    case NumberFormatKind::kFixed2: return FormatFixed(value, 2, false, 0);
    case NumberFormatKind::kThousands: return FormatFixed(value, 0, true, 0);
    case NumberFormatKind::kThousands2: return FormatFixed(value, 2, true, 0);
    case NumberFormatKind::kPercent: return FormatFixed(value, 0, false, 2) + "%";
    case NumberFormatKind::kPercent2: return FormatFixed(value, 2, false, 2) + "%";
  }
  return FormatGeneral(value);
}

}  // namespace workbook
