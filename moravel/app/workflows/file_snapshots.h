// One copy of each local file for a whole batch: the first device's
// workflow reads the file, every later one gets the same bytes, so a file
// sent to hundreds of devices sits in memory once whatever the number of
// parallel jobs, and a change on disk during the batch reaches no device.
// The single-device front ends use none: they read the file afresh at every
// press, as the dialog always did.
//
// Thread-safe; shared by the workflows of every job (std::shared_ptr).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace moravel {

enum class ReadResult { kOk, kCannotOpen, kTooLarge };

using FileBytes = std::shared_ptr<const std::vector<unsigned char>>;

// Reads a whole local file. Every length on the device wire is a signed
// 32-bit count, so a larger file could not be announced: it is refused
// before anything is allocated for it, as is one the memory cannot hold. A
// folder of that name counts as no file.
ReadResult ReadLocalFile(const std::u16string& path, FileBytes& bytes);

class FileSnapshots {
 public:
  // The bytes of path as first read in this batch (the outcome of that read
  // is kept too: a file missing for the first device is missing for all).
  ReadResult Read(const std::u16string& path, FileBytes& bytes);

 private:
  struct Snapshot {
    ReadResult result;
    FileBytes bytes;
  };
  std::mutex m_mutex;
  std::map<std::u16string, Snapshot> m_files;
};

}  // namespace moravel
