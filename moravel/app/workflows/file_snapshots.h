// Where the bytes a job sends come from. The single-device front ends send
// the local file itself, opened afresh at every press and read from disk as
// it goes. A batch keeps its promise that every device gets the same file:
// the first device's workflow copies the file once into the batch's private
// folder, and every device is sent from that copy, whatever the number of
// parallel jobs; a change to the original during the batch reaches no
// device. Nothing is held in memory but one block per running exchange.
//
// FileSnapshots is thread-safe and shared by the workflows of every job
// (std::shared_ptr); the copies go when the folder that holds them does.
#pragma once

#include <climits>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "moravel/link/file_source.h"

namespace moravel {

// kNotCopied: the batch could not make its copy (no room in the temporary
// folder, or the file kept changing while it was copied); a line on the
// diagnostic sink says why.
enum class OpenResult { kOk, kCannotOpen, kTooLarge, kNotCopied };

// Every length on the device wire is a 32-bit count: a longer file cannot
// be announced.
inline constexpr uint64_t kMaxSentFileLength = INT32_MAX;

// Opens a local file to be sent. A folder of that name counts as no file; a
// file longer than maxLength is kTooLarge.
OpenResult OpenLocalFile(const std::u16string& path, DiskFileSource& source,
                         uint64_t maxLength = kMaxSentFileLength);

class FileSnapshots {
 public:
  // Gives a fresh path for the copy of a file named `name` inside the
  // batch's private folder (made on the first call). False, with the
  // system's reason, when there is none.
  using PlaceCopy =
      std::function<bool(const std::filesystem::path& name, std::filesystem::path& copy,
                         std::string& reason)>;
  explicit FileSnapshots(PlaceCopy place) : m_place(std::move(place)) {}

  // Opens the batch's copy of path, made on the first call; the outcome of
  // that call is kept, so a file missing for the first device is missing
  // for all. Files over kMaxSentFileLength are not copied (kTooLarge).
  OpenResult Open(const std::u16string& path, DiskFileSource& source);

 private:
  struct Snapshot {
    OpenResult result;
    std::filesystem::path copy;
  };
  Snapshot Make(const std::u16string& path);

  PlaceCopy m_place;
  std::mutex m_mutex;
  std::map<std::u16string, Snapshot> m_files;
};

}  // namespace moravel
