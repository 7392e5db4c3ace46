// Where the bytes of a file sent to a device come from: a file on disk, read
// in blocks as the transfer goes (memory constant in the file's size; what
// every front end sends, a batch from its private copy), or bytes in memory:
// an immutable buffer that many exchanges may share, or a caller's view.
//
// A source has a fixed length, taken when it was opened or made; that length
// is what the device is told. A disk file that shrinks afterwards makes ReadAt
// come up short, and the transfer then fails rather than pad the rest; one
// written to in place (its size or modification time moved) fails at the
// end, when Unchanged() is asked before the delivery is called whole.
//
// Threading: ReadAt may be called from one exchange at a time per
// DiskFileSource; a SharedBufferSource, and the SharedFileBytes behind it,
// may be read from any number of threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/platform/read_only_file.h"

namespace moravel {

class FileSource {
 public:
  virtual ~FileSource() = default;
  // The length announced to the device.
  virtual uint64_t Length() const = 0;
  // Copies up to size bytes from offset: the count (0 past the end), or -1
  // on a read error.
  virtual int64_t ReadAt(uint64_t offset, void* buffer, size_t size) = 0;
  // All Length() bytes when they are in memory already (sent without a copy);
  // nullptr for a file read as it goes.
  virtual const unsigned char* Contiguous() const { return nullptr; }
  // For diagnostic lines: the file's path, or what the bytes are.
  virtual std::string Name() const = 0;
  // False when the bytes may no longer be those the transfer began with: a
  // device that got them must not be told it has the file. Asked once, after
  // the last byte went out.
  virtual bool Unchanged() { return true; }
};

// A file on disk, open for reading until the object goes.
class DiskFileSource final : public FileSource {
 public:
  DiskFileSource() = default;
  ~DiskFileSource() override;
  DiskFileSource(const DiskFileSource&) = delete;
  DiskFileSource& operator=(const DiskFileSource&) = delete;

  // Opens path (a folder is refused) and takes its length. False, with
  // "<path>: <reason>" in *error when given, when it cannot be read.
  bool Open(const std::filesystem::path& path, std::string* error = nullptr);

  uint64_t Length() const override { return file_.Length(); }
  int64_t ReadAt(uint64_t offset, void* buffer, size_t size) override;
  std::string Name() const override { return name_; }
  // The path's size and modification time as they were just before it was
  // opened, and the size equal to the length read then. A file replaced by
  // a rename counts as changed too, although the open file still gives the
  // old bytes: what the device got is then no longer what the path holds.
  bool Unchanged() override;

 private:
  struct Stamp {
    uint64_t size = 0;
    std::filesystem::file_time_type time{};
    bool operator==(const Stamp&) const = default;
  };
  static bool StampOf(const std::filesystem::path& path, Stamp& stamp);

  common::ReadOnlyFile file_;
  std::filesystem::path path_;
  Stamp opened_;
  std::string name_;
};

// The immutable bytes of one file, shared by every source made from them.
using SharedFileBytes = std::shared_ptr<const std::vector<unsigned char>>;

// Reads a whole file once. nullptr, with "<path>: <reason>" in *error when
// given, when it cannot be read or memory for it runs out.
SharedFileBytes ReadSharedFile(const std::filesystem::path& path, std::string* error = nullptr);

class SharedBufferSource final : public FileSource {
 public:
  SharedBufferSource(SharedFileBytes bytes, std::string name);

  uint64_t Length() const override { return bytes_ ? bytes_->size() : 0; }
  int64_t ReadAt(uint64_t offset, void* buffer, size_t size) override;
  const unsigned char* Contiguous() const override;
  std::string Name() const override { return name_; }

 private:
  SharedFileBytes bytes_;
  std::string name_;
};

// Bytes the caller owns and keeps alive and unchanged while the source is used.
class BufferViewSource final : public FileSource {
 public:
  BufferViewSource(const void* data, uint64_t length, std::string name)
      : data_(static_cast<const unsigned char*>(data)), length_(length), name_(std::move(name)) {}

  uint64_t Length() const override { return length_; }
  int64_t ReadAt(uint64_t offset, void* buffer, size_t size) override;
  const unsigned char* Contiguous() const override { return data_; }
  std::string Name() const override { return name_; }

 private:
  const unsigned char* data_;
  uint64_t length_;
  std::string name_;
};

}  // namespace moravel
