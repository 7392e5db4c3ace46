// Windows side of the atomic write: CreateFileW(CREATE_NEW) beside the
// target, FlushFileBuffers, MoveFileExW(MOVEFILE_REPLACE_EXISTING |
// MOVEFILE_WRITE_THROUGH). File names go through the wide API as UTF-16, so a
// folder such as D:\项目 works whatever the system's code page.
//
// Where POSIX differs:
// - The "still being written" mark is the open handle itself: the temporary
//   is opened without FILE_SHARE_DELETE, so nobody can remove it while its
//   writer lives, and a stale one deletes at the first try.
// - Windows keeps no permission bits; the replaced file's attributes
//   (hidden, system) carry over. A read-only target is not replaced: the
//   error says so.
// - A target open in another program without delete sharing (a workbook
//   open in Excel) cannot be replaced: reported as in use by another program
//   (Windows itself says only "access denied"); the target stays as it was.
// - A target that is a symbolic link is written through, as on POSIX.
#include "common/platform/atomic_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "common/platform/windows_text.h"

namespace common {
namespace fs = std::filesystem;

namespace {

constexpr const wchar_t* kMarker = L".~tmp-";

HANDLE Native(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// A symbolic link's final destination (also when it dangles: the new file is
// then created there).
bool ResolveLinks(const fs::path& target, fs::path& destination, DWORD& error) {
  destination = target;
  for (int hop = 0; hop < 40; ++hop) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(destination, ec))) return true;
    const fs::path link = fs::read_symlink(destination, ec);
    if (ec) {
      error = static_cast<DWORD>(ec.value());
      return false;
    }
    destination = link.is_absolute() ? link : destination.parent_path() / link;
  }
  error = ERROR_CANT_RESOLVE_FILENAME;
  return false;
}

std::wstring RandomSuffix() {
  static thread_local std::mt19937 generator{std::random_device{}() ^
                                             static_cast<unsigned>(::GetCurrentProcessId())};
  static constexpr wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::wstring suffix(6, L'0');
  for (wchar_t& c : suffix) c = kLetters[generator() % 62];
  return suffix;
}

// Whether another program holds the file open without delete sharing (a
// workbook open in Excel): opening it for deletion, sharing everything, is
// then a sharing violation. The rename itself says only "access denied",
// which reads like a permissions problem.
bool HeldByAnotherProgram(const fs::path& file) {
  const HANDLE probe = ::CreateFileW(file.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    ::CloseHandle(probe);
    return false;
  }
  return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

std::wstring WidePrefixFor(const fs::path& target) {
  return L"." + target.filename().wstring() + kMarker;
}

}  // namespace

// Windows has no umask; files get the folder's inherited permissions.
unsigned ProcessUmask() { return 0; }

std::string TemporaryPrefixFor(const fs::path& target) {
  return windows::Utf8FromWide(WidePrefixFor(target));
}

bool AtomicFile::Fail(const fs::path& path, int error) {
  if (error_.empty()) {
    error_ = windows::Utf8FromWide(path.wstring()) + ": " +
             windows::SystemErrorText(static_cast<unsigned long>(error));
  }
  return false;
}

bool AtomicFile::Open() {
  if (fd_ >= 0 || !error_.empty()) return error_.empty();
  DWORD error = 0;
  if (!ResolveLinks(target_, destination_, error)) return Fail(target_, static_cast<int>(error));
  const fs::path folder = destination_.parent_path().empty() ? fs::path(L".") : destination_.parent_path();
  SweepFolderOnce(folder);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = folder / (WidePrefixFor(destination_) + RandomSuffix());
    // CREATE_NEW: never through an existing name or link. No delete sharing:
    // the open handle marks the temporary as live.
    const HANDLE handle = ::CreateFileW(candidate.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      error = ::GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      return Fail(destination_, static_cast<int>(error));
    }
    fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    if (fd_ < 0) {
      ::CloseHandle(handle);
      ::DeleteFileW(candidate.c_str());
      return Fail(destination_, ERROR_TOO_MANY_OPEN_FILES);
    }
    temporary_ = candidate;
    buffer_.reserve(kBufferBytes);
    return true;
  }
  return Fail(destination_, ERROR_FILE_EXISTS);
}

bool AtomicFile::WriteAll(const char* data, std::size_t size) {
  const HANDLE handle = Native(fd_);
  std::size_t done = 0;
  while (done < size) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
    DWORD n = 0;
    if (!::WriteFile(handle, data + done, piece, &n, nullptr)) {
      return Fail(destination_, static_cast<int>(::GetLastError()));
    }
    if (n == 0) return Fail(destination_, ERROR_WRITE_FAULT);
    done += n;
  }
  return true;
}

bool AtomicFile::Commit() {
  if (committed_) return true;
  if (fd_ < 0 && error_.empty()) Open();
  if (!error_.empty() || !FlushBuffer()) {
    CloseAndRemove();
    return false;
  }
  if (!::FlushFileBuffers(Native(fd_))) Fail(destination_, static_cast<int>(::GetLastError()));
  const int fd = fd_;
  fd_ = -1;
  ::_close(fd);
  // A read-only target is one the user marked as not to be changed; Windows'
  // MoveFileExW refuses it, Wine's replaces it, so say no here on both.
  // Other attributes carry over.
  const DWORD attributes = ::GetFileAttributesW(destination_.c_str());
  if (error_.empty() && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    Fail(destination_, ERROR_ACCESS_DENIED);
  }
  if (error_.empty() && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0) {
    ::SetFileAttributesW(temporary_.c_str(),
                         attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE));
  }
  if (error_.empty() &&
      !::MoveFileExW(temporary_.c_str(), destination_.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = ::GetLastError();
    if ((error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
         error == ERROR_LOCK_VIOLATION) &&
        HeldByAnotherProgram(destination_)) {
      error_ = windows::Utf8FromWide(destination_.wstring()) +
               ": the file is in use by another program (a sharing violation); close it there and "
               "try again";
    } else {
      Fail(destination_, static_cast<int>(error));
    }
  }
  if (!error_.empty()) {
    CloseAndRemove();
    return false;
  }
  committed_ = true;
  temporary_.clear();
  return true;
}

void AtomicFile::Abandon() {
  CloseAndRemove();
  if (error_.empty()) error_ = windows::Utf8FromWide(destination_.wstring()) + ": abandoned";
}

void AtomicFile::CloseAndRemove() {
  if (fd_ >= 0) {
    ::_close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    ::DeleteFileW(temporary_.c_str());
    temporary_.clear();
  }
  buffer_.clear();
}

int RemoveStaleTemporaries(const fs::path& folder, std::chrono::seconds minimumAge, const std::string& prefix) {
  const std::wstring widePrefix = windows::WideFromUtf8(prefix);
  const fs::path where = folder.empty() ? fs::path(L".") : folder;
  WIN32_FIND_DATAW entry;
  const HANDLE search = ::FindFirstFileW((where / L".*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return 0;
  FILETIME nowFile;
  ::GetSystemTimeAsFileTime(&nowFile);
  const auto ticks = [](const FILETIME& t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  const unsigned long long now = ticks(nowFile);
  const unsigned long long minimum = static_cast<unsigned long long>(minimumAge.count()) * 10000000ull;
  int removed = 0;
  do {
    const std::wstring name = entry.cFileName;
    if (name.size() < 2 || name.find(kMarker) == std::wstring::npos) continue;
    if (!widePrefix.empty() && name.compare(0, widePrefix.size(), widePrefix) != 0) continue;
    if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) continue;
    const unsigned long long written = ticks(entry.ftLastWriteTime);
    if (written <= now && now - written < minimum) continue;
    // A live writer's handle denies delete sharing, so this fails for it.
    if (::DeleteFileW((where / name).c_str())) ++removed;
  } while (::FindNextFileW(search, &entry));
  ::FindClose(search);
  return removed;
}

}  // namespace common
