#include "moravel/devsim/disk_writer.h"

#include <algorithm>
#include <system_error>

namespace moravel::devsim {
namespace {

namespace fs = std::filesystem;

// Bytes handed to the disk at a time, and how many an upload may hold in
// memory before its session stops reading (the client then waits on its
// socket, as it would for a device writing to flash).
constexpr std::size_t kBlockBytes = 256 * 1024;
constexpr std::size_t kBacklogBytes = 4 * kBlockBytes;

}  // namespace

StoredUpload::StoredUpload(DiskWriter& writer, fs::path target)
    : m_writer(writer), m_target(target), m_file(std::move(target)) {}

void StoredUpload::QueueFilling() {
  if (m_filling.empty()) return;
  m_queuedBytes += m_filling.size();
  m_blocks.push_back(std::move(m_filling));
  m_filling = {};
  m_writer.Schedule(shared_from_this());
}

void StoredUpload::Append(const unsigned char* bytes, std::size_t size) {
  std::lock_guard<std::mutex> lock(m_writer.m_mutex);
  if (m_filling.capacity() < kBlockBytes) m_filling.reserve(kBlockBytes);
  while (size > 0) {
    const std::size_t take = std::min(size, kBlockBytes - m_filling.size());
    m_filling.insert(m_filling.end(), bytes, bytes + take);
    bytes += take;
    size -= take;
    if (m_filling.size() == kBlockBytes) QueueFilling();
  }
}

bool StoredUpload::Backlogged() const {
  std::lock_guard<std::mutex> lock(m_writer.m_mutex);
  return m_queuedBytes >= kBacklogBytes;
}

void StoredUpload::Finish(bool keep) {
  std::lock_guard<std::mutex> lock(m_writer.m_mutex);
  if (keep) {
    QueueFilling();
  } else {
    // What waits is dropped (a block a writer holds now still counts).
    for (const auto& block : m_blocks) m_queuedBytes -= block.size();
    m_blocks.clear();
  }
  m_filling = {};
  m_finishing = true;
  m_keep = keep;
  m_writer.Schedule(shared_from_this());
}

DiskWriter::DiskWriter(std::function<void()> wake, int threads) : m_wake(std::move(wake)) {
  for (int i = 0; i < threads; ++i) m_threads.emplace_back([this] { Work(); });
}

DiskWriter::~DiskWriter() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
  }
  m_ready.notify_all();
  for (std::thread& thread : m_threads) thread.join();
}

std::shared_ptr<StoredUpload> DiskWriter::Begin(fs::path target) {
  auto upload = std::make_shared<StoredUpload>(*this, std::move(target));
  std::lock_guard<std::mutex> lock(m_mutex);
  Schedule(upload);  // the temporary is made at once, on a writer thread
  return upload;
}

void DiskWriter::Schedule(const std::shared_ptr<StoredUpload>& upload) {
  if (upload->m_scheduled) return;
  upload->m_scheduled = true;
  m_queue.push_back(upload);
  m_ready.notify_one();
}

void DiskWriter::Work() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_ready.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
    if (m_stopping) return;
    std::shared_ptr<StoredUpload> upload = std::move(m_queue.front());
    m_queue.pop_front();
    // One step of this upload: make its temporary, write one block, or
    // finish. Only this thread works on it until it is scheduled again, so
    // its blocks go out in order.
    std::vector<unsigned char> block;
    bool finish = false;
    const bool open = !upload->m_opened;
    if (open) {
      upload->m_opened = true;
    } else if (!upload->m_blocks.empty()) {
      block = std::move(upload->m_blocks.front());
      upload->m_blocks.pop_front();
    } else {
      finish = upload->m_finishing;
    }
    const bool keep = upload->m_keep;
    lock.unlock();
    common::AtomicFile& file = upload->m_file;
    bool wake = false;
    if (open) {
      std::error_code ec;
      fs::create_directories(upload->m_target.parent_path(), ec);
      file.Open();  // a failure sticks in the file and ends the upload
    } else if (!block.empty()) {
      if (file.Error().empty()) file.Write(block.data(), block.size());
    } else if (finish) {
      const std::string failure = file.Error();  // of the writing so far
      if (keep && failure.empty()) {
        file.Commit();
        upload->m_error = file.Error();
      } else {
        file.Abandon();
        upload->m_error = failure;
      }
      upload->m_finished.store(true, std::memory_order_release);
      wake = true;
    }
    lock.lock();
    if (!block.empty()) {
      wake = upload->m_queuedBytes >= kBacklogBytes &&
             upload->m_queuedBytes - block.size() < kBacklogBytes;
      upload->m_queuedBytes -= block.size();
    }
    upload->m_scheduled = false;
    if (!finish && (!upload->m_blocks.empty() || upload->m_finishing)) Schedule(upload);
    if (wake) {
      lock.unlock();
      m_wake();
      lock.lock();
    }
  }
}

}  // namespace moravel::devsim
