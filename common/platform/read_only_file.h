// A regular file opened for reading at any offset (pread on POSIX, ReadFile
// with an offset on Windows), so a reader keeps no shared file position.
// Others may go on reading, writing or renaming the file meanwhile (on
// Windows it is opened with every sharing flag). Closed when the object goes.
//
// One ReadOnlyFile belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace common {

class ReadOnlyFile {
 public:
  enum class OpenStatus { kOpened, kMissing, kNotAFile, kFailed };

  ReadOnlyFile() = default;
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // Opens path (closing what was open) and takes its length; a folder or a
  // device is kNotAFile. Unless kOpened, reason holds the system's text
  // ("No such file or directory", "Is a directory", ...).
  OpenStatus Open(const std::filesystem::path& path, std::string& reason);
  bool IsOpen() const;
  // The length when it was opened.
  std::uint64_t Length() const { return m_length; }
  // Up to size bytes from offset (interrupted reads are resumed): the count,
  // short only at the end of the file, or -1 on a read error.
  std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::size_t size);
  void Close();

 private:
  // A POSIX descriptor or a Windows HANDLE.
  std::intptr_t m_handle = -1;
  std::uint64_t m_length = 0;
};

// The whole file's bytes. False, with "path: reason" in error and bytes
// untouched, when it cannot be opened or read to its end.
bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes, std::string& error);

}  // namespace common
