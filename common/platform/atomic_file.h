// The one way a file is written for a user: into a uniquely named temporary
// beside the target, flushed to disk, then renamed over the target, so a
// reader, a crash or a full disk never meets a half-written file where a good
// one was.
//
// - The temporary is created exclusively (never through an existing name or
//   a symbolic link) and named ".<target name>.~tmp-XXXXXX", so a later run
//   recognises it; it holds an advisory lock while open, which lets
//   RemoveStaleTemporaries tell a live writer's temporary from one left by a
//   killed process.
// - A target that is a symbolic link is written through: the link stays and
//   its destination is replaced.
// - The new file gets the replaced file's permission bits, or those a plain
//   create would give (0666 less the umask read at start-up).
// - Every failure names the path and the system's reason; the temporary is
//   removed on every failure path, and the target is then as it was.
//
// An AtomicFile belongs to one thread at a time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace common {

class AtomicFile {
 public:
  explicit AtomicFile(std::filesystem::path target);
  // Removes the temporary unless Commit succeeded.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary. False (and Error()) when the folder cannot take it.
  bool Open();
  // Appends bytes; buffered. The first failure sticks: later calls return
  // false and Commit fails with that failure's reason.
  bool Write(const void* data, std::size_t size);
  bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
  // Flushes, fsyncs, sets the mode, renames over the target and fsyncs the
  // folder. After a false return the target is as it was.
  bool Commit();
  // Drops the temporary; the target stays as it was.
  void Abandon();

  // "<path>: <reason>" of the first failure; empty while all went well.
  const std::string& Error() const { return error_; }
  // Where the data really goes (the destination when the target is a link).
  const std::filesystem::path& Destination() const { return destination_; }
  const std::filesystem::path& TemporaryPath() const { return temporary_; }
  std::uint64_t BytesWritten() const { return written_; }

 private:
  bool Fail(const std::filesystem::path& path, int error);
  bool WriteAll(const char* data, std::size_t size);
  bool FlushBuffer();
  void CloseAndRemove();
  // RemoveStaleTemporaries(folder) the first time a folder is written to in
  // this process; later calls for it do nothing. Thread-safe.
  static void SweepFolderOnce(const std::filesystem::path& folder);

  static constexpr std::size_t kBufferBytes = 1 << 20;

  std::filesystem::path target_;
  std::filesystem::path destination_;
  std::filesystem::path temporary_;
  std::string buffer_;
  std::string error_;
  std::uint64_t written_ = 0;
  int fd_ = -1;
  bool committed_ = false;
};

// Writes bytes to target through an AtomicFile. On failure, error holds
// "<path>: <reason>" and the target is as it was.
bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes, std::string& error);

// The name stem by which our temporaries are recognised: ".<name>.~tmp-".
std::string TemporaryPrefixFor(const std::filesystem::path& target);

// Removes temporaries of ours in folder that no running process holds (not
// locked) and that are older than minimumAge; with a prefix, only those whose
// name starts with it (one target's, see TemporaryPrefixFor). Returns how
// many were removed. Harmless when the folder is missing or unreadable.
// AtomicFile::Open does this once per folder and process, so a killed run's
// leftovers go at the next run's first write into their folder.
int RemoveStaleTemporaries(const std::filesystem::path& folder,
                           std::chrono::seconds minimumAge = std::chrono::minutes(10),
                           const std::string& prefix = std::string());

// The process's umask, read once before main() starts (reading it means
// setting it, which would race with any thread creating files).
unsigned ProcessUmask();

}  // namespace common
