// Read-only access to the parts of a zip package (an .xlsx workbook) and a
// writer for a new one. Workbooks come from outside, so every part is checked
// against a size limit before anything is inflated, and a part that inflates
// beyond its declared size is refused.
//
// A ZipReader owns its libzip handle; not copyable, not thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <deque>
#include <vector>

#include "tabrix/spreadsheet/workbook_status.h"

struct zip;

namespace tabrix {

// No part of a device-table workbook comes near these: a 100,000-row sheet is
// about 31 MB of XML with inline strings, half that with shared ones. The parsed tree takes several
// times the text, so the limits also bound memory.
inline constexpr std::uint64_t kMaxPartBytes = 128ull << 20;
inline constexpr std::uint64_t kMaxInflatedBytes = 384ull << 20;  // all parts read, together

class ZipReader {
 public:
  ZipReader() = default;
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // displayName names the file in messages.
  WorkbookStatus Open(const std::string& path, const std::string& displayName);

  bool Has(const std::string& name) const;
  // The part's bytes; missing parts and oversize parts are failures.
  WorkbookStatus Read(const std::string& name, std::string& data);
  // Entry names in the archive's own order.
  std::vector<std::string> Names() const;

 private:
  zip* m_zip = nullptr;
  std::string m_displayName;
  std::uint64_t m_inflated = 0;
};

// Writes parts in the order added. Every entry gets the same fixed time so
// that writing the same content twice gives identical bytes.
class ZipWriter {
 public:
  ZipWriter() = default;
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Creates (or truncates) path.
  bool Create(const std::string& path, std::string& error);
  bool Add(const std::string& name, std::string data, std::string& error);
  // Writes the archive; the writer is closed afterwards either way.
  bool Close(std::string& error);

 private:
  zip* m_zip = nullptr;
  std::deque<std::string> m_buffers;  // libzip reads them at Close; deque keeps them in place
};

}  // namespace tabrix
