// What the transfer operations share inside the device link (not part of
// its interface): progress that counts packets, the block sizes, the
// connect helper.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "moravel/link/command_messages.h"
#include "moravel/link/file_source.h"
#include "moravel/link/file_transfer.h"
#include "moravel/link/progress_sink.h"
#include "moravel/link/tcp_link.h"

namespace moravel::transfer {

inline int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A UTF-16 local path as a filesystem path; false when it cannot be converted
// (an unpaired surrogate), which callers treat like a file they cannot open.
inline bool ToLocalPath(const std::u16string& text, std::filesystem::path* path) {
  try {
    *path = std::filesystem::path(text);
    return !text.empty();
  } catch (...) {
    return false;
  }
}

inline std::string ForLog(const std::filesystem::path& path) {
  try {
    return path.string();
  } catch (...) {
    return "?";
  }
}

inline bool ConnectTo(CTcpLink& link, const std::string& address, uint16_t port) {
  const uint32_t parsed = ParseDeviceAddress(address);
  return parsed != platform::kAddressNone && link.Connect(parsed, port) == 1;
}

// Calls show(end) for every packet of the stream that was completed when the
// count of bytes moved went from before to after: packets end at multiples of
// kFilePacketSize and at the total.
template <typename Show>
void ForEachPacketEnd(int64_t before, int64_t after, int64_t total, Show show) {
  for (int64_t end = (before / kFilePacketSize + 1) * kFilePacketSize; end <= after;
       end += kFilePacketSize) {
    show(end);
  }
  if (after == total && total % kFilePacketSize != 0 && before < total) show(total);
}

// How many stream bytes one system call may take: large enough that a
// transfer costs a few calls per megabyte, small enough to stay constant.
inline constexpr size_t kTransferBlockSize = 256 * 1024;
// A download gathers this much before it writes to the local file.
inline constexpr size_t kReceiveBlockSize = 1024 * 1024;

// The diagnostic line of a source that changed on disk while it was sent.
inline std::string DescribeChangedSource(FileSource& source) {
  return source.Name() +
         " changed on disk while being sent: the device may hold a mix of old and new bytes, "
         "and the transfer is not counted as delivered";
}

inline std::unique_ptr<unsigned char[]> NewBlock(size_t size) {
  return std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[size]);
}

}  // namespace moravel::transfer
