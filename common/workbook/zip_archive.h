// Read-only access to the parts of a zip package (an .xlsx workbook) and a
// writer for a new one. Workbooks come from outside, so every part is checked
// against a size limit before anything is inflated, and a part that inflates
// beyond its declared size is refused.
//
// A ZipReader owns its libzip handle; not copyable, not thread-safe.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>
#include <deque>
#include <functional>
#include <vector>

#include "common/workbook/workbook_status.h"

struct zip;
struct zip_source;

namespace workbook {

// Parts read whole (workbook, relationships, template sheets) are small: a
// 100,000-row sheet is about 31 MB of XML with inline strings, half that with
// shared ones. Streamed parts (the sheet read, shared strings, styles) never
// sit in memory; their limit bounds time only: a full 1,048,576-row sheet of
// five text columns is about 350 MB of XML.
inline constexpr std::uint64_t kMaxPartBytes = 128ull << 20;
// The package's own parts (workbook, relationships) are parsed into a tree;
// even a workbook of thousands of sheets stays far below this.
inline constexpr std::uint64_t kMaxPackagePartBytes = 16ull << 20;
inline constexpr std::uint64_t kMaxStreamedPartBytes = 1ull << 30;
inline constexpr std::uint64_t kMaxInflatedBytes = 2ull << 30;  // all parts read, together

class ZipReader {
 public:
  ZipReader() = default;
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // displayName names the file in messages.
  WorkbookStatus Open(const std::string& path, const std::string& displayName);

  bool Has(const std::string& name) const;
  // The part's bytes; missing parts and parts over limit are failures.
  WorkbookStatus Read(const std::string& name, std::string& data, std::uint64_t limit = kMaxPartBytes);
  // Hands the part's bytes to sink in pieces as they inflate; sink gives false
  // to stop (the status is then success: the sink knows why it stopped).
  WorkbookStatus ReadStream(const std::string& name, const std::function<bool(const char*, std::size_t)>& sink);
  // Entry names in the archive's own order.
  std::vector<std::string> Names() const;
  // Lets the file go before the reader does (Windows replaces no file that
  // is held open); nothing can be read afterwards.
  void Close();

 private:
  WorkbookStatus ReadParts(const std::string& name, std::uint64_t limit,
                           const std::function<bool(const char*, std::size_t)>& sink);

  zip* m_zip = nullptr;
  std::string m_displayName;
  std::uint64_t m_inflated = 0;
};

// The content of an entry made as it is written (a sheet of 100,000 rows is
// never held whole): Next appends the next piece (a row) to out and gives
// false when there is none. The writer runs a producer twice, once to learn
// the entry's size and once to write it, so Rewind must start it afresh and
// the same pieces must come again.
class EntryProducer {
 public:
  virtual ~EntryProducer() = default;
  virtual void Rewind() = 0;
  virtual bool Next(std::string& out) = 0;
};

// Writes parts in the order added, deflated at a fast level. Every entry
// gets the same fixed time so that writing the same content twice gives
// identical bytes. The archive is assembled in memory (its compressed size)
// and then replaces path through common/platform's atomic write: a good file
// is never replaced by a half-written one. One thread; not copyable.
class ZipWriter {
 public:
  ZipWriter() = default;
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Starts an archive that Close writes to path.
  bool Create(const std::string& path, std::string& error);
  bool Add(const std::string& name, std::string data, std::string& error);
  // The producer must live until Close.
  bool AddProduced(const std::string& name, EntryProducer& producer, std::string& error);
  // Writes the archive; the writer is closed afterwards either way. On
  // failure error is "<path>: <reason>" and path is as it was.
  bool Close(std::string& error);

 private:
  bool Added(long long index, std::string& error);

  zip* m_zip = nullptr;
  zip_source* m_archive = nullptr;  // the archive's bytes, in memory
  std::string m_path;
  std::deque<std::string> m_buffers;  // libzip reads them at Close; deque keeps them in place
};

}  // namespace workbook
