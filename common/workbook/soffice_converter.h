// Converts workbooks between .xls and .xlsx with LibreOffice's headless
// converter. soffice is started without a shell (arguments as an argv array),
// with a private user profile inside the caller's temporary folder so that
// parallel conversions never share (or lock) a profile, and is stopped when it
// runs past the time limit.
#pragma once

#include <string>

#include "common/workbook/workbook_status.h"

namespace workbook {

inline constexpr const char* kDefaultConverterProgram = "soffice";
inline constexpr int kConverterTimeoutSeconds = 120;

// Finds program (a bare name is looked up in PATH); empty when not found.
std::string FindConverterProgram(const std::string& program);

// The message for a missing converter: names the package to install.
WorkbookStatus ConverterMissing();

// Converts input into workFolder with the given target ("xlsx" or "xls") and
// gives the produced file's path. displayName names input in messages.
WorkbookStatus ConvertWorkbook(const std::string& program, const std::string& input,
                               const std::string& displayName, const std::string& target,
                               const std::string& workFolder, std::string& output);

}  // namespace workbook
