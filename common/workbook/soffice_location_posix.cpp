/*
 * Finds the converter on POSIX systems: a name with a slash is tested as a path, any other is
 * tried in each PATH folder in order, and the first executable regular file wins.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "common/workbook/soffice_converter.h"

namespace workbook {
namespace {

// The regular-file test matters because directories usually pass X_OK too.
bool IsExecutable(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string FindConverterProgram(const std::string& program) {
  if (program.empty()) return {};
  if (program.find('/') != std::string::npos) return IsExecutable(program) ? program : std::string();
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // start equals the size after a trailing colon; that last empty entry is skipped below.
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && IsExecutable(dir + "/" + program)) return dir + "/" + program;
    start = end + 1;
  }
  return {};
}

std::string ConverterInstallHint() { return "Debian 软件包 libreoffice-calc-nogui"; }

}  // namespace workbook
