// What the transfer operations share inside the device link (not part of
// its interface): progress texts that count packets, the block sizes, the
// connect and message helpers.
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
#include "moravel/link/file_transfer.h"
#include "moravel/link/message_prompter.h"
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

inline void Show(MessagePrompter& prompter, const std::u16string& text) {
  prompter.ShowMessage(text, std::u16string(kLinkMessageTitle), MessageIcon::kWarning);
}

inline bool ConnectTo(CTcpLink& link, const std::string& address, uint16_t port) {
  const uint32_t parsed = ParseDeviceAddress(address);
  return parsed != platform::kAddressNone && link.Connect(parsed, port) == 1;
}

// Sets a progress text, prefix + figure + suffix ("File len:%d",
// "Process:%d%%"), only when its figure differs from the last one shown. A
// download shows one per packet, so the text is built without formatting
// or allocating anew each time.
class ProgressFigure {
 public:
  ProgressFigure(ProgressSink& sink, std::u16string_view prefix, std::u16string_view suffix)
      : sink_(sink), prefix_(prefix), suffix_(suffix) {}
  void Show(long long figure) {
    if (figure == last_) return;
    last_ = figure;
    char16_t digits[24];
    int count = 0;
    unsigned long long value = figure < 0 ? 0ull - static_cast<unsigned long long>(figure)
                                          : static_cast<unsigned long long>(figure);
    do {
      digits[count++] = static_cast<char16_t>(u'0' + value % 10);
      value /= 10;
    } while (value != 0);
    text_.assign(prefix_);
    if (figure < 0) text_.push_back(u'-');
    while (count > 0) text_.push_back(digits[--count]);
    text_.append(suffix_);
    sink_.SetProgressText(text_);
  }
  void Clear() { sink_.SetProgressText(u""); }

 private:
  ProgressSink& sink_;
  std::u16string_view prefix_;
  std::u16string_view suffix_;
  std::u16string text_;
  long long last_ = -1;
};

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

inline std::unique_ptr<unsigned char[]> NewBlock(size_t size) {
  return std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[size]);
}

}  // namespace moravel::transfer
