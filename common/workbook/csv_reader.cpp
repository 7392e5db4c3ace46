/*
 * Turns CSV bytes into table rows, from memory or from a file. ReadCsvFile collects the file and
 * calls ParseCsv, which drops a byte order mark, checks the text and runs a CsvParser over it. The
 * parser goes byte by byte, gathers a field in m_field, converts it into m_cells at its end and
 * adds the cells as a row at the record's end. Faults found in the text are reported with their
 * line, and the caller's table changes only on success.
 */
#include "common/workbook/csv_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "common/platform/file_open.h"
#include "common/platform/utf8_text.h"
#include "common/workbook/xlsx_package.h"

namespace workbook {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string LineError(int line, const std::string& reason) {
  return "line " + std::to_string(line) + ": " + reason;
}

int LineAt(std::string_view bytes, std::size_t offset) {
  int line = 1;
  for (std::size_t i = 0; i < offset; ++i) line += bytes[i] == '\n';
  return line;
}

// Refuses what no text table holds, before any record is built.
bool CheckText(std::string_view bytes, std::string& error) {
  // Past this check the parser can work on single bytes: in valid UTF-8 no byte of a longer
  // character equals a comma, quote, CR or LF.
  if (const std::size_t bad = common::FindInvalidUtf8(bytes); bad != std::string_view::npos) {
    error = LineError(LineAt(bytes, bad), "not valid UTF-8 text (save the table as CSV UTF-8)");
    return false;
  }
  if (const std::size_t nul = bytes.find('\0'); nul != std::string_view::npos) {
    error = LineError(LineAt(bytes, nul), "NUL character, not text (save the table as CSV UTF-8)");
    return false;
  }
  return true;
}

// Walks the records of checked text; one instance per parse.
class CsvParser {
 public:
  CsvParser(std::string_view bytes, const TableLimits& limits, TableRows& out, std::string& error)
      : m_bytes(bytes), m_limits(limits), m_budget(limits), m_out(out), m_error(error) {}

  bool Run() {
    while (m_at < m_bytes.size()) {
      const char c = m_bytes[m_at];
      if (c == '"' && m_field.empty()) {
        if (!QuotedField()) return false;
      } else if (c == '"') {
        m_error = LineError(m_line, "quote inside an unquoted field (quote the whole field and double the quote)");
        return false;
      } else if (c == ',') {
        // A comma alone on a line makes two empty cells: one here, and one that EndRecord adds for
        // the nothing after it.
        m_hasText = true;
        if (!EndField()) return false;
        ++m_at;
      } else if (c == '\r' || c == '\n') {
        if (c == '\r' && m_at + 1 < m_bytes.size() && m_bytes[m_at + 1] == '\n') ++m_at;
        ++m_at;
        if (!EndRecord()) return false;
        ++m_line;
        m_recordLine = m_line;
      } else {
        m_hasText = true;
        m_field.push_back(c);
        ++m_at;
      }
    }
    // The last record needs no line end; after a final line end nothing is pending and no empty
    // record is added.
    return !m_hasText || EndRecord();
  }

 private:
  // A quoted field runs to the quote not followed by another quote.
  bool QuotedField() {
    // Kept because m_line moves on with each LF in the field; a missing closing quote is reported
    // where the field opened.
    const int quoteLine = m_line;
    m_hasText = true;
    ++m_at;
    for (;;) {
      if (m_at >= m_bytes.size()) {
        m_error = LineError(quoteLine, "quoted field has no closing quote");
        return false;
      }
      const char c = m_bytes[m_at];
      if (c == '"') {
        if (m_at + 1 < m_bytes.size() && m_bytes[m_at + 1] == '"') {
          m_field.push_back('"');
          m_at += 2;
          continue;
        }
        ++m_at;
        break;
      }
      if (c == '\n') ++m_line;
      m_field.push_back(c);
      ++m_at;
    }
    if (m_at < m_bytes.size() && m_bytes[m_at] != ',' && m_bytes[m_at] != '\r' && m_bytes[m_at] != '\n') {
      m_error = LineError(m_line, "text after the closing quote of a field");
      return false;
    }
    return true;
  }

  // Checked before the field is converted and kept.
  bool EndField() {
    // UTF-8 never takes fewer bytes than UTF-16 takes units, so the units are counted only when
    // the bytes exceed the limit: a Chinese character of 3 bytes is 1 unit.
    if (m_field.size() > kMaxCellChars && Utf16Size(m_field) > kMaxCellChars) {
      m_error = LineError(m_recordLine, "cell " + CellReference(m_record + 1, static_cast<int>(m_cells.size()) + 1) +
                                            ": " + CellTooLongText());
      return false;
    }
    if (!m_budget.Add(m_field.size())) {
      m_error = LineError(m_recordLine, TableTooLargeText(m_limits));
      return false;
    }
    m_cells.push_back(m_out.text.Add(common::FromUtf8(m_field)));
    m_field.clear();
    return true;
  }

  bool EndRecord() {
    if (m_hasText && !EndField()) return false;
    // A blank line counts as a record but adds no row: text, blank, text gives rows 1 and 3.
    ++m_record;
    if (m_hasText) {
      if (m_out.firstUsedRow == 0) m_out.firstUsedRow = m_record;
      m_out.lastUsedRow = m_record;
      m_out.AddRow(m_record, m_recordLine, m_cells);
    }
    m_cells.clear();
    m_field.clear();
    m_hasText = false;
    return true;
  }

  std::string_view m_bytes;
  const TableLimits& m_limits;
  TableTextBudget m_budget;
  TableRows& m_out;
  std::string& m_error;
  std::size_t m_at = 0;
  int m_line = 1;
  int m_recordLine = 1;
  int m_record = 0;
  bool m_hasText = false;  // anything beyond the line end, even ""
  std::string m_field;
  std::vector<TextRef> m_cells;
};

}  // namespace

bool ParseCsv(std::string_view bytes, TableRows& table, std::string& error, const TableLimits& limits) {
  if (bytes.size() > kMaxCsvBytes) {
    error = "file too large (more than " + std::to_string(kMaxCsvBytes >> 20) + " MiB)";
    return false;
  }
  // Left in, the mark would join the first cell and make an opening quote there an error.
  if (bytes.substr(0, kBom.size()) == kBom) bytes.remove_prefix(kBom.size());
  if (!CheckText(bytes, error)) return false;
  // Built aside, so `table` keeps its old content when parsing fails.
  TableRows result;
  if (!CsvParser(bytes, limits, result, error).Run()) return false;
  table = std::move(result);
  return true;
}

bool ReadCsvFile(const std::string& path, TableRows& table, std::string& error, const TableLimits& limits) {
  std::FILE* file = common::OpenFile(common::PathFromUtf8(path), "rb");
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
    // Checked before appending, so `bytes` never grows past the limit.
    if (bytes.size() + n > kMaxCsvBytes) {
      std::fclose(file);
      error = path + ": file too large (more than " + std::to_string(kMaxCsvBytes >> 20) + " MiB)";
      return false;
    }
    bytes.append(chunk, n);
  }
  // Saved first, because fclose may change errno.
  const int readErrno = errno;
  std::fclose(file);
  if (failed) {
    error = path + ": " + std::strerror(readErrno);
    return false;
  }
  std::string reason;
  if (!ParseCsv(bytes, table, reason, limits)) {
    error = path + ": " + reason;
    return false;
  }
  return true;
}

}  // namespace workbook
