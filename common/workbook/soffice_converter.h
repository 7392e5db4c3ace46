// Converts workbooks between .xls and .xlsx with LibreOffice's headless
// converter (common/platform/process.h starts it: no shell, a prepared
// environment, its own process group). Each conversion uses a private user
// profile inside the caller's temporary folder, so parallel conversions never
// share (or lock) a profile. A converter running past the time limit is
// ended with its whole process group and its profile removed. Thread-safe:
// conversions may run from several threads at once, each with its own folder.
#pragma once

#include <chrono>
#include <string>

#include "common/workbook/workbook_status.h"

namespace workbook {

inline constexpr const char* kDefaultConverterProgram = "soffice";
inline constexpr int kConverterTimeoutSeconds = 120;

// Finds program: a path as given, a bare name in PATH (on Windows also as
// NAME.exe, and in LibreOffice's folder under Program Files); empty when not
// found. (soffice_location_posix.cpp / soffice_location_win32.cpp)
std::string FindConverterProgram(const std::string& program);
// How LibreOffice is installed on this system, for the message when it is
// missing.
std::string ConverterInstallHint();

// The message for a missing converter: names the package to install.
WorkbookStatus ConverterMissing();

// Converts input into workFolder with the given target ("xlsx" or "xls") and
// gives the produced file's path. displayName names input in messages.
// program is soffice or a stand-in with the same command line.
WorkbookStatus ConvertWorkbook(const std::string& program, const std::string& input,
                               const std::string& displayName, const std::string& target,
                               const std::string& workFolder, std::string& output,
                               std::chrono::milliseconds timeout = std::chrono::seconds(kConverterTimeoutSeconds));

}  // namespace workbook
