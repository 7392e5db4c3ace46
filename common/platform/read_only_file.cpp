/*
 * Reads a file into memory through one ReadOnlyFile, building the content in a local string and
 * moving it to the caller only after the count read matches the length taken at opening.
 */
#include "common/platform/read_only_file.h"

#include <exception>
#include <utility>

#include "common/platform/file_open.h"

namespace common {

bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes, std::string& error) {
  ReadOnlyFile file;
  std::string reason;
  if (file.Open(path, reason) != ReadOnlyFile::OpenStatus::kOpened) {
    error = Utf8FromPath(path) + ": " + reason;
    return false;
  }
  std::string content;
  try {
    content.resize(file.Length());
  } catch (const std::exception&) {  // length_error or bad_alloc: nothing to read it into
    error = Utf8FromPath(path) + ": too large to read into memory";
    return false;
  }
  const std::int64_t got = file.ReadAt(0, content.data(), content.size());
  if (got < 0) {
    error = Utf8FromPath(path) + ": read error";
    return false;
  }
  // With a length of 100, reading 60 bytes fails, while a file grown to 150 still gives its first
  // 100.
  if (static_cast<std::uint64_t>(got) != content.size()) {
    error = Utf8FromPath(path) + ": shorter than its length (changed while read)";
    return false;
  }
  bytes = std::move(content);
  return true;
}

}  // namespace common
