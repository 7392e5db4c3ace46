// Windows side: CreateFileW with every sharing flag (a table open in Excel
// can still be read when Excel allows it; a refusal is a sharing violation
// in the reason) and ReadFile with the offset in an OVERLAPPED, which moves
// no shared position for a synchronous handle that matters to us.
#include "common/platform/read_only_file.h"

#include <windows.h>

#include <algorithm>

#include "common/platform/windows_text.h"

namespace common {
namespace {

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

ReadOnlyFile::~ReadOnlyFile() { Close(); }

bool ReadOnlyFile::IsOpen() const { return m_handle != -1; }

void ReadOnlyFile::Close() {
  if (m_handle != -1) ::CloseHandle(AsHandle(m_handle));
  m_handle = -1;
  m_length = 0;
}

ReadOnlyFile::OpenStatus ReadOnlyFile::Open(const std::filesystem::path& path, std::string& reason) {
  Close();
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    reason = windows::SystemErrorText(ERROR_DIRECTORY);
    return OpenStatus::kNotAFile;
  }
  const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    reason = windows::SystemErrorText(error);
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? OpenStatus::kMissing
                                                                          : OpenStatus::kFailed;
  }
  LARGE_INTEGER size{};
  if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileSizeEx(handle, &size)) {
    reason = windows::SystemErrorText(ERROR_INVALID_FUNCTION);
    ::CloseHandle(handle);
    return OpenStatus::kNotAFile;
  }
  m_handle = reinterpret_cast<std::intptr_t>(handle);
  m_length = static_cast<std::uint64_t>(size.QuadPart);
  return OpenStatus::kOpened;
}

std::int64_t ReadOnlyFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) {
  if (m_handle == -1) return -1;
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const std::uint64_t at = offset + done;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
    DWORD got = 0;
    if (!::ReadFile(AsHandle(m_handle), bytes + done, want, &got, &where)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return static_cast<std::int64_t>(done);
}

}  // namespace common
