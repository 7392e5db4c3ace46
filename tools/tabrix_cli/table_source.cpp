#include "tools/tabrix_cli/table_source.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "tabrix/table/csv_table.h"

namespace tabrix::cli {
namespace {

std::string LowerExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

}  // namespace

bool LoadTableFile(const std::string& path, DeviceTable& table, std::string& error) {
  const std::string extension = LowerExtension(path);
  if (extension == ".csv") return ReadCsvTable(path, table, error);
  error = path + ": unsupported table file type '" + extension + "' (expected .csv)";
  return false;
}

}  // namespace tabrix::cli
