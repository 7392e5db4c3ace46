/*
 * Turns device records into rows of text cells, then writes those rows as a workbook or as CSV,
 * whichever the path's extension asks for. Both formats take their cells from ExportRows, so
 * header, column order and formula guarding cannot differ between them. The workbook branch
 * converts the cells to UTF-16 and hands them to the table writer, while the CSV branch builds the
 * whole text in memory before it opens a file.
 */
#include "moravel/inventory/inventory_export.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "common/platform/atomic_file.h"
#include "common/platform/file_open.h"
#include "common/platform/local_time.h"
#include "common/workbook/csv_writer.h"
#include "common/workbook/xlsx_table_writer.h"
#include "moravel/batch/report.h"
#include "moravel/link/utf8_text.h"

namespace moravel::inventory {
namespace {

constexpr const char* kHeader[] = {"IP",       "编号",     "名称",     "版本",     "版本读取时间",
                                   "首次在线", "最后在线", "最后结果", "最后信息", "最后运行"};
// Found as the last index, 9 of ten headings; a column added behind 最后运行 would take over the
// number flag in ExportDevices.
constexpr size_t kRunColumn = std::size(kHeader) - 1;

std::string Lower(std::string text) {
  // tolower is undefined for negative values, which UTF-8 bytes can be as plain char, hence the
  // unsigned char parameter.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// `end` must be given in lower case, since only the text's tail is lowered. The size test comes
// first because the subtraction would wrap for a text shorter than `end`.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && Lower(text.substr(text.size() - end.size())) == end;
}

}  // namespace

std::vector<std::vector<std::string>> ExportRows(const std::vector<DeviceRecord>& devices) {
  std::vector<std::vector<std::string>> rows;
  rows.emplace_back(std::begin(kHeader), std::end(kHeader));
  for (const DeviceRecord& device : devices) {
    // The cells must stay in kHeader's order, one for each heading. An absent value becomes an
    // empty cell, and so does run 0.
    rows.push_back({batch::FormulaSafe(device.ip), batch::FormulaSafe(device.number),
                    batch::FormulaSafe(device.name), batch::FormulaSafe(device.version.value_or("")),
                    device.versionRead.value_or(""), device.firstSeen.value_or(""),
                    device.lastSeen.value_or(""), device.lastOutcome,
                    batch::FormulaSafe(device.lastMessage),
                    device.lastRun ? std::to_string(device.lastRun) : std::string()});
  }
  return rows;
}

bool IsExportPath(const std::string& path, std::string& error) {
  if (EndsWith(path, ".xlsx") || EndsWith(path, ".csv")) return true;
  error = path + ": an export is a .xlsx or .csv file";
  return false;
}

bool ExportDevices(const std::vector<DeviceRecord>& devices, const std::string& path,
                   std::string& error) {
  // Past this check a path that is not .xlsx can only be .csv, so the CSV branch below needs no
  // test of its own.
  if (!IsExportPath(path, error)) return false;
  const auto rows = ExportRows(devices);
  if (EndsWith(path, ".xlsx")) {
    std::vector<std::u16string> header;
    for (const std::string& cell : rows[0]) header.push_back(FromUtf8(cell));
    std::vector<std::vector<std::u16string>> cells;
    // The header row is there even without devices, so this subtraction cannot go below zero.
    cells.reserve(rows.size() - 1);
    for (size_t r = 1; r < rows.size(); ++r) {
      std::vector<std::u16string>& row = cells.emplace_back();
      for (const std::string& cell : rows[r]) row.push_back(FromUtf8(cell));
    }
    std::vector<bool> numbers(std::size(kHeader), false);
    numbers[kRunColumn] = true;
    return workbook::WriteXlsxTable(path, u"设备清单", header, cells, error, numbers);
  }
  std::string text = "\xEF\xBB\xBF";
  for (const auto& row : rows) {
    for (size_t c = 0; c < row.size(); ++c) {
      if (c > 0) text += ',';
      workbook::AppendCsvField(text, row[c]);
    }
    text += "\r\n";
  }
  // The chain stops at the first failing step, so Commit is reached only once the whole text has
  // been written.
  common::AtomicFile file(common::PathFromUtf8(path));
  if (!file.Open() || !file.Write(text) || !file.Commit()) {
    error = file.Error();
    return false;
  }
  return true;
}

std::string DatedExportName(bool csv) {
  std::tm local{};
  common::LocalTime(std::time(nullptr), local);
  char text[64];
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 print as 202403. Two names made
  // within one minute are equal.
  std::snprintf(text, sizeof text, "设备清单-%04d%02d%02d-%02d%02d.%s", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                csv ? "csv" : "xlsx");
  return text;
}

}  // namespace moravel::inventory
