// Numbers as Excel displays them under the number formats a device table
// meets: General, 0, 0.00, #,##0, #,##0.00, 0%, 0.00%, and text (@, which
// shows a stored number as General does). Any other format (dates, currency)
// is shown as General.
//
// General follows Excel's rule for a standard-width cell: at most 11
// characters besides the sign; integers up to 11 digits in full, larger
// numbers in exponent form ("1.23457E+11"); small numbers in decimal form
// while that keeps as many significant digits as the exponent form would.
// Rounding is decimal (half away from zero) on the 15 significant digits
// Excel keeps, so 2.675 under 0.00 shows as 2.68.
#pragma once

#include <string>
#include <string_view>

namespace workbook {

enum class NumberFormatKind { kGeneral, kInteger, kFixed2, kThousands, kThousands2, kPercent, kPercent2 };

NumberFormatKind NumberFormatFromBuiltinId(int id);
NumberFormatKind NumberFormatFromCode(std::string_view code);

// ASCII text.
std::string FormatNumber(double value, NumberFormatKind kind);

}  // namespace workbook
