// Writes what the stand-in devices receive into their folders on threads of
// its own, so that one device's disk writes (a 256 MB package, a slow
// fsync) never hold up the loop that serves every device. Each upload is a
// queue of blocks written in order through an atomic file; the writer
// threads take the uploads in turn, a block at a time, so a large upload
// never starves a small one.
//
// Threads: Begin() and every StoredUpload call on the loop thread; the disk
// work on the writer threads, which call the wake function whenever an
// upload can take bytes again or has been finished on disk.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/atomic_file.h"

namespace moravel::devsim {

class DiskWriter;

// One upload on its way to disk. Owned jointly by the session receiving it
// and the writer while work is queued; dropping the last owner before
// Finish leaves the target as it was.
class StoredUpload : public std::enable_shared_from_this<StoredUpload> {
 public:
  explicit StoredUpload(DiskWriter& writer, std::filesystem::path target);

  // Queues bytes for the file.
  void Append(const unsigned char* bytes, std::size_t size);
  // True while more bytes wait for the disk than an upload may hold in
  // memory: the session reads no more until it is false again.
  bool Backlogged() const;
  // No more bytes: keep (renamed over the target) or drop them.
  void Finish(bool keep);
  // The finish has been carried out on disk.
  bool Finished() const { return m_finished.load(std::memory_order_acquire); }
  // After Finished(): the first failure, "<path>: <reason>"; empty when
  // every byte was written (and, when kept, the file stored).
  const std::string& Error() const { return m_error; }

 private:
  friend class DiskWriter;
  // Queues the block being filled (under the writer's lock).
  void QueueFilling();

  DiskWriter& m_writer;
  std::filesystem::path m_target;
  common::AtomicFile m_file;
  // Under the writer's lock.
  std::vector<unsigned char> m_filling;
  std::deque<std::vector<unsigned char>> m_blocks;
  std::size_t m_queuedBytes = 0;
  bool m_scheduled = false;  // in the writer's queue or being worked on
  bool m_opened = false;
  bool m_finishing = false;
  bool m_keep = false;
  // Written by the writer thread before m_finished is set.
  std::string m_error;
  std::atomic<bool> m_finished{false};
};

class DiskWriter {
 public:
  DiskWriter(std::function<void()> wake, int threads);
  // Stops the threads; queued uploads are dropped (their targets stay as
  // they were).
  ~DiskWriter();
  DiskWriter(const DiskWriter&) = delete;
  DiskWriter& operator=(const DiskWriter&) = delete;

  std::shared_ptr<StoredUpload> Begin(std::filesystem::path target);

 private:
  friend class StoredUpload;
  // Puts the upload in the queue unless it is there already (under m_mutex).
  void Schedule(const std::shared_ptr<StoredUpload>& upload);
  void Work();

  std::function<void()> m_wake;
  mutable std::mutex m_mutex;
  std::condition_variable m_ready;
  std::deque<std::shared_ptr<StoredUpload>> m_queue;
  bool m_stopping = false;
  std::vector<std::thread> m_threads;
};

}  // namespace moravel::devsim
