/*
 * Parses a whole CSV file in memory, byte by byte, into rows of equal width. Two lambdas carry the
 * data: endField moves the collected bytes into the row, and endRow closes the last field and
 * stores the row. Scanning bytes is sound because no byte of a multi-byte UTF-8 character equals a
 * comma, quote or line end.
 */
#include "tabrix/spreadsheet/csv_reader.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tabrix/table/text_codec.h"

namespace tabrix {

WorkbookStatus ReadCsvFile(const std::string& path, const std::string& displayName, int columnCount,
                           SheetRows& rows) {
  rows.clear();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec))
    return WorkbookFailure(WorkbookError::kFileMissing, "找不到文件“" + displayName + "”。");
  std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxCsvBytes)
    return WorkbookFailure(WorkbookError::kTooLarge, "文件“" + displayName + "”过大或无法读取。");
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return WorkbookFailure(WorkbookError::kUnreadable,
                           "无法读取“" + displayName + "”：" + std::strerror(errno) + "。");
  std::ostringstream buffer;
  buffer << in.rdbuf();
  std::string data = buffer.str();
  if (data.compare(0, 3, "\xEF\xBB\xBF") == 0) data.erase(0, 3);

  // Rows are collected aside, so a failure leaves the caller's rows empty instead of half filled.
  SheetRows read;
  std::vector<std::u16string> row;
  std::string field;
  bool quoted = false, fieldStarted = false;
  auto endField = [&] {
    // Fields beyond columnCount are dropped here and short rows padded in endRow: with five
    // columns, "1,A" gives two texts and three empty ones.
    if (static_cast<int>(row.size()) < columnCount) row.push_back(FromUtf8(field));
    field.clear();
    fieldStarted = false;
  };
  auto endRow = [&] {
    endField();
    row.resize(columnCount);
    read.push_back(std::move(row));
    row.clear();
  };
  for (std::size_t i = 0; i < data.size(); ++i) {
    char c = data[i];
    if (quoted) {
      // A doubled quote inside quotes stands for one, so "a""b" reads as a"b.
      if (c == '"' && i + 1 < data.size() && data[i + 1] == '"') {
        field.push_back('"');
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field.push_back(c);
      }
    } else if (c == '"' && !fieldStarted && field.empty()) {
      quoted = fieldStarted = true;
    } else if (c == ',') {
      endField();
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
      endRow();
    } else {
      field.push_back(c);
      fieldStarted = true;
    }
  }
  if (quoted)
    return WorkbookFailure(WorkbookError::kMalformed,
                           "文件“" + displayName + "”无法读取：最后一个带引号的字段没有结束。");
  // Ends a last row that has no line break; after a final line break nothing is pending, so no
  // extra row appears.
  if (!field.empty() || fieldStarted || !row.empty()) endRow();
  rows = std::move(read);
  return {};
}

}  // namespace tabrix
