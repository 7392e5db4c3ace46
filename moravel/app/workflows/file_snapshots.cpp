#include "moravel/app/workflows/file_snapshots.h"

#include <system_error>

#include "common/platform/file_open.h"
#include "moravel/link/diagnostic_sink.h"
#include "moravel/link/utf8_text.h"

namespace moravel {
namespace {

// A file rewritten while it is copied is copied again, a few times, before
// the batch gives up on it.
constexpr int kCopyAttempts = 3;

std::filesystem::path ToFsPath(const std::u16string& path) {
  return common::PathFromUtf8(ToUtf8(path));
}

}  // namespace

OpenResult OpenLocalFile(const std::u16string& path, DiskFileSource& source, uint64_t maxLength) {
  if (path.empty() || !source.Open(ToFsPath(path))) return OpenResult::kCannotOpen;
  if (source.Length() > maxLength) return OpenResult::kTooLarge;
  return OpenResult::kOk;
}

FileSnapshots::Snapshot FileSnapshots::Make(const std::u16string& path) {
  DiskFileSource original;
  const OpenResult opened = OpenLocalFile(path, original);
  if (opened != OpenResult::kOk) return {opened, {}};
  const std::filesystem::path fsPath = ToFsPath(path);
  std::filesystem::path copy;
  std::string reason;
  if (!m_place(fsPath.filename(), copy, reason)) {
    WriteDiagnosticF(DefaultDiagnosticSink(), "%s: no copy for the batch: %s\n",
                     original.Name().c_str(), reason.c_str());
    return {OpenResult::kNotCopied, {}};
  }
  for (int attempt = 1;; ++attempt) {
    // The system copies the bytes (no buffer of ours); the original's size
    // and time, taken before and looked at after, tell a copy of one
    // consistent file from one taken while the file was being written.
    std::error_code error;
    const bool copied = std::filesystem::copy_file(
        fsPath, copy, std::filesystem::copy_options::overwrite_existing, error);
    if (copied && original.Unchanged() &&
        std::filesystem::file_size(copy, error) == original.Length() && !error) {
      return {OpenResult::kOk, copy};
    }
    if (!copied || error) {
      WriteDiagnosticF(DefaultDiagnosticSink(), "%s: no copy for the batch: %s\n",
                       common::Utf8FromPath(copy).c_str(), error.message().c_str());
      break;
    }
    if (attempt == kCopyAttempts) {
      WriteDiagnosticF(DefaultDiagnosticSink(),
                       "%s kept changing while it was copied for the batch: not sent\n",
                       original.Name().c_str());
      break;
    }
    if (OpenLocalFile(path, original) != OpenResult::kOk) break;
  }
  std::error_code ignored;
  std::filesystem::remove(copy, ignored);
  return {OpenResult::kNotCopied, {}};
}

OpenResult FileSnapshots::Open(const std::u16string& path, DiskFileSource& source) {
  Snapshot snapshot;
  {
    // Held across the copy, so two jobs asking at once never copy twice.
    std::lock_guard lock(m_mutex);
    auto it = m_files.find(path);
    if (it == m_files.end()) it = m_files.emplace(path, Make(path)).first;
    snapshot = it->second;
  }
  if (snapshot.result != OpenResult::kOk) return snapshot.result;
  // The copy is the batch's own: it cannot be missing unless someone
  // removed it from under the batch.
  if (!source.Open(snapshot.copy)) return OpenResult::kNotCopied;
  return OpenResult::kOk;
}

}  // namespace moravel
