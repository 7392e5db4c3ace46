// The private folder a batch's file snapshots are copied into: made under
// the system's temporary directory when the first copy is placed, removed
// with every copy when the object goes (the batch runner lets its job go
// as soon as its last device ended). A process that ends on an interrupt
// removes them too, through the console's cleanup hooks; the folders of
// batches whose process ended without either are removed by the next batch.
// The folder is named moravel-batch-<process id>-XXXXXX for that.
//
// Thread-safe: Place may be called from several jobs at once.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace moravel::batch {

class SnapshotFolder {
 public:
  SnapshotFolder() = default;
  ~SnapshotFolder();
  SnapshotFolder(const SnapshotFolder&) = delete;
  SnapshotFolder& operator=(const SnapshotFolder&) = delete;

  // A fresh path in the folder for the copy of a file named `name`
  // (FileSnapshots::PlaceCopy). False, with the system's reason, when the
  // folder cannot be made.
  bool Place(const std::filesystem::path& name, std::filesystem::path& copy, std::string& reason);

  // Empty until the first copy is placed.
  std::filesystem::path Folder() const;

 private:
  mutable std::mutex m_mutex;
  std::filesystem::path m_folder;
  // Owned here, pointed to by the interrupt hook's table until they go.
  std::vector<std::filesystem::path> m_copies;
  int m_placed = 0;
};

}  // namespace moravel::batch
