/*
 * Serves bytes by offset from an open file, a shared in-memory buffer or a plain pointer and
 * length. DiskFileSource records size and modification time when it opens, and Unchanged compares
 * them with the path's present state. ReadSharedFile uses it to load a whole file into a buffer
 * that SharedBufferSource can serve.
 */
#include "moravel/link/file_source.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "common/platform/file_open.h"

namespace moravel {
namespace {

// Returns false so that a failing caller can store its message and return in one statement.
bool Report(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
  return false;
}

}  // namespace

DiskFileSource::~DiskFileSource() = default;

bool DiskFileSource::StampOf(const std::filesystem::path& path, Stamp& stamp) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return false;
  const auto time = std::filesystem::last_write_time(path, error);
  if (error) return false;
  stamp = {static_cast<uint64_t>(size), time};
  return true;
}

bool DiskFileSource::Open(const std::filesystem::path& path, std::string* error) {
  name_ = common::Utf8FromPath(path);
  path_ = path;
  // Taken before the open, so that a change between the two shows later.
  const bool stamped = StampOf(path, opened_);
  std::string reason;
  if (file_.Open(path, reason) != common::ReadOnlyFile::OpenStatus::kOpened)
    return Report(error, name_ + ": " + reason);
  // Without a stamp the size becomes the largest uint64_t, which no real file length equals, so
  // Unchanged answers false.
  if (!stamped) opened_ = {~uint64_t{0}, {}};
  return true;
}

bool DiskFileSource::Unchanged() {
  Stamp now;
  // Comparing with the open file's length first catches a file replaced by one of another size
  // between the stamp and the open.
  return opened_.size == file_.Length() && StampOf(path_, now) && now == opened_;
}

int64_t DiskFileSource::ReadAt(uint64_t offset, void* buffer, size_t size) {
  return file_.ReadAt(offset, buffer, size);
}

SharedFileBytes ReadSharedFile(const std::filesystem::path& path, std::string* error) {
  DiskFileSource file;
  if (!file.Open(path, error)) return nullptr;
  try {
    auto bytes = std::make_shared<std::vector<unsigned char>>(file.Length());
    // A short read counts as failure, so a caller never gets a buffer whose tail is only zero
    // fill.
    if (file.ReadAt(0, bytes->data(), bytes->size()) != static_cast<int64_t>(bytes->size())) {
      Report(error, common::Utf8FromPath(path) + ": the file could not be read whole");
      return nullptr;
    }
    return bytes;
  } catch (const std::bad_alloc&) {
    Report(error, common::Utf8FromPath(path) + ": not enough memory for " + std::to_string(file.Length()) +
                      " bytes");
  } catch (const std::length_error&) {
    Report(error, common::Utf8FromPath(path) + ": too large to hold in memory");
  }
  return nullptr;
}

SharedBufferSource::SharedBufferSource(SharedFileBytes bytes, std::string name)
    : bytes_(std::move(bytes)), name_(std::move(name)) {}

int64_t SharedBufferSource::ReadAt(uint64_t offset, void* buffer, size_t size) {
  if (!bytes_ || offset >= bytes_->size()) return 0;
  // The check above keeps this subtraction from wrapping. With 10 bytes held, asking for 4 at
  // offset 8 copies 2, and offset 10 gives 0.
  const size_t count = std::min<uint64_t>(size, bytes_->size() - offset);
  std::memcpy(buffer, bytes_->data() + offset, count);
  return static_cast<int64_t>(count);
}

const unsigned char* SharedBufferSource::Contiguous() const {
  return bytes_ ? bytes_->data() : nullptr;
}

int64_t BufferViewSource::ReadAt(uint64_t offset, void* buffer, size_t size) {
  if (offset >= length_) return 0;
  const size_t count = std::min<uint64_t>(size, length_ - offset);
  std::memcpy(buffer, data_ + offset, count);
  return static_cast<int64_t>(count);
}

}  // namespace moravel
