#include "tabrix/table/csv_table.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tabrix/table/text_codec.h"

namespace tabrix {
namespace {

constexpr int kCsvFields = kDeviceColumnCount - 1;  // every column but 序号
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Offset of the first byte that is not well-formed UTF-8, or npos.
std::size_t FindInvalidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    int extra;
    char32_t c;
    if (b < 0x80) { ++i; continue; }
    if (b >= 0xC2 && b <= 0xDF) { extra = 1; c = b & 0x1F; }
    else if (b >= 0xE0 && b <= 0xEF) { extra = 2; c = b & 0x0F; }
    else if (b >= 0xF0 && b <= 0xF4) { extra = 3; c = b & 0x07; }
    else return i;
    if (i + extra >= s.size()) return i;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return i;
      c = (c << 6) | (t & 0x3F);
    }
    if ((extra == 2 && (c < 0x800 || (c >= 0xD800 && c < 0xE000))) ||
        (extra == 3 && (c < 0x10000 || c > 0x10FFFF)))
      return i;
    i += extra + 1;
  }
  return std::string_view::npos;
}

std::string LineError(int line, const std::string& reason) {
  return "line " + std::to_string(line) + ": " + reason;
}

}  // namespace

bool ParseCsvTable(std::string_view bytes, DeviceTable& table, std::string& error) {
  if (bytes.size() > kMaxCsvBytes) {
    error = "file too large (more than " + std::to_string(kMaxCsvBytes >> 20) + " MiB)";
    return false;
  }
  if (bytes.substr(0, kBom.size()) == kBom) bytes.remove_prefix(kBom.size());
  if (const std::size_t bad = FindInvalidUtf8(bytes); bad != std::string_view::npos) {
    int line = 1;
    for (std::size_t i = 0; i < bad; ++i) line += bytes[i] == '\n';
    error = LineError(line, "not valid UTF-8 text (save the table as CSV UTF-8)");
    return false;
  }

  DeviceTable result;
  std::vector<std::string> fields;
  std::string field;
  int line = 1;
  int recordLine = 1;
  bool recordHasText = false;  // anything beyond the line end, even ""
  std::size_t i = 0;

  // Ends the current record; gives false (with `error` set) on a bad record.
  auto endRecord = [&]() {
    fields.push_back(std::move(field));
    field.clear();
    if (recordHasText) {
      if (static_cast<int>(fields.size()) > kCsvFields) {
        for (std::size_t k = kCsvFields; k < fields.size(); ++k) {
          if (!fields[k].empty()) {
            error = LineError(recordLine, std::to_string(fields.size()) +
                                              " fields, at most 5 expected (编号, 名称, IP, mask, gateway)");
            return false;
          }
        }
      }
      if (result.RowCount() == 0x7FFFFFFF - 1) {
        error = LineError(recordLine, "too many rows");
        return false;
      }
      const int row = result.InsertRow(result.RowCount(), DecimalText(result.RowCount() + 1));
      for (int k = 0; k < kCsvFields && k < static_cast<int>(fields.size()); ++k)
        result.SetCellText(row, k + 1, FromUtf8(fields[k]));
    }
    fields.clear();
    recordHasText = false;
    return true;
  };

  while (i < bytes.size()) {
    const char c = bytes[i];
    if (c == '"' && field.empty()) {
      // Quoted field: runs to the quote not followed by another quote.
      const int quoteLine = line;
      recordHasText = true;
      ++i;
      bool closed = false;
      while (i < bytes.size()) {
        if (bytes[i] == '"') {
          if (i + 1 < bytes.size() && bytes[i + 1] == '"') {
            field.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        if (bytes[i] == '\n') ++line;
        field.push_back(bytes[i++]);
      }
      if (!closed) {
        error = LineError(quoteLine, "quoted field has no closing quote");
        return false;
      }
      if (i < bytes.size() && bytes[i] != ',' && bytes[i] != '\r' && bytes[i] != '\n') {
        error = LineError(line, "text after the closing quote of a field");
        return false;
      }
      continue;
    }
    if (c == '"') {
      error = LineError(line, "quote inside an unquoted field (quote the whole field and double the quote)");
      return false;
    }
    if (c == ',') {
      recordHasText = true;
      fields.push_back(std::move(field));
      field.clear();
      ++i;
      continue;
    }
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    if (c == '\r' || c == '\n') {
      if (!endRecord()) return false;
      ++i;
      ++line;
      recordLine = line;
      continue;
    }
    recordHasText = true;
    field.push_back(c);
    ++i;
  }
  if (recordHasText && !endRecord()) return false;

  table = std::move(result);
  return true;
}

bool ReadCsvTable(const std::string& path, DeviceTable& table, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  std::string bytes;
  char chunk[1 << 16];
  bool failed = false;
  for (;;) {
    const std::size_t n = std::fread(chunk, 1, sizeof chunk, file);
    if (n == 0) {
      failed = std::ferror(file) != 0;
      break;
    }
    if (bytes.size() + n > kMaxCsvBytes) {
      std::fclose(file);
      error = path + ": file too large (more than " + std::to_string(kMaxCsvBytes >> 20) + " MiB)";
      return false;
    }
    bytes.append(chunk, n);
  }
  const int readErrno = errno;
  std::fclose(file);
  if (failed) {
    error = path + ": " + std::strerror(readErrno);
    return false;
  }
  std::string reason;
  if (!ParseCsvTable(bytes, table, reason)) {
    error = path + ": " + reason;
    return false;
  }
  return true;
}

}  // namespace tabrix
