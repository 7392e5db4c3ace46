#include "moravel/link/file_transfer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include "common/platform/atomic_file.h"
#include "common/platform/file_open.h"
#include "moravel/link/command_messages.h"
#include "moravel/link/tcp_link.h"

namespace moravel {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kUploadConfigurationTimeoutMs = 1000;
constexpr int32_t kUpgradePackageTimeoutMs = 3000;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The progress and log texts are ASCII; widened unit by unit.
std::u16string Widen(const char* text) {
  std::u16string wide;
  for (; *text != '\0'; ++text) wide.push_back(static_cast<unsigned char>(*text));
  return wide;
}

std::u16string FormatProgress(const char* format, long long value) {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return Widen(text);
}

// A UTF-16 local path as a filesystem path; false when it cannot be converted
// (an unpaired surrogate), which callers treat like a file they cannot open.
bool ToLocalPath(const std::u16string& text, fs::path* path) {
  try {
    *path = fs::path(text);
    return !text.empty();
  } catch (...) {
    return false;
  }
}

std::string ForLog(const fs::path& path) {
  try {
    return path.string();
  } catch (...) {
    return "?";
  }
}

void Show(MessagePrompter& prompter, const std::u16string& text) {
  prompter.ShowMessage(text, std::u16string(kLinkMessageTitle), MessageIcon::kWarning);
}

bool ConnectFileService(CTcpLink& link) {
  const uint32_t address = ParseDeviceAddress(CurrentDeviceAddress8Bit());
  return address != platform::kAddressNone && link.Connect(address, kFilePort) == 1;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

void EncodeNetHeader(uint32_t commandWord, std::u16string_view devicePath, int32_t fileLength,
                     unsigned char* out) {
  std::memset(out, 0, kNetHeaderSize);
  EncodeFixed32(out, commandWord);
  const size_t units = std::min<size_t>(devicePath.size(), kNetHeaderPathUnits);
  for (size_t i = 0; i < units; ++i) {
    out[4 + 2 * i] = static_cast<unsigned char>(devicePath[i]);
    out[4 + 2 * i + 1] = static_cast<unsigned char>(devicePath[i] >> 8);
  }
  EncodeFixed32(out + 4 + 2 * kNetHeaderPathUnits, static_cast<uint32_t>(fileLength));
}

NetHeader DecodeNetHeader(const unsigned char* in) {
  NetHeader header;
  header.commandWord = DecodeFixed32(in);
  bool ended = false;
  for (int i = 0; i < kNetHeaderPathUnits; ++i) {
    const char16_t unit = static_cast<char16_t>(in[4 + 2 * i] | (in[4 + 2 * i + 1] << 8));
    if (unit == 0) {
      ended = true;
    } else if (ended) {
      header.pathHasInnerZero = true;
    } else {
      header.devicePath.push_back(unit);
    }
  }
  header.fileLength = static_cast<int32_t>(DecodeFixed32(in + 4 + 2 * kNetHeaderPathUnits));
  return header;
}

void EncodeFileHeader(int32_t fileLength, unsigned char* out) {
  std::memset(out, 0, kFileHeaderSize);
  EncodeFixed32(out + 256, static_cast<uint32_t>(fileLength));
}

int32_t DecodeFileHeaderLength(const unsigned char* in) {
  return static_cast<int32_t>(DecodeFixed32(in + 256));
}

void GetFile(ProgressSink& progress, const std::u16string& devicePath,
             const std::u16string& localPath, MessagePrompter& prompter) {
  CTcpLink link(kFileServiceTimeoutMs);
  if (!ConnectFileService(link)) {
    std::printf("connect server error\n");
    Show(prompter, u"连接终端失败!");
    return;
  }
  // The content lands in a uniquely named temporary beside the target and
  // replaces it only once complete, so a broken download never destroys a
  // good file and two downloads of one name never write into one file.
  fs::path target;
  std::unique_ptr<common::AtomicFile> out;
  std::error_code ec;
  if (ToLocalPath(localPath, &target) && target.has_filename() &&
      !fs::is_directory(target, ec)) {
    out = std::make_unique<common::AtomicFile>(target);
    if (!out->Open()) out.reset();
  }
  if (!out) {
    std::printf("open file error.%s\n", ForLog(target).c_str());
    link.Close();
    Show(prompter, u"无法创建该文件!");
    return;
  }
  auto discard = [&] { out->Abandon(); };

  unsigned char netHeader[kNetHeaderSize];
  EncodeNetHeader(kGetFileCommandWord, devicePath, 0, netHeader);
  if (link.SendAll(kNetHeaderSize, netHeader) < 0) {
    std::printf("send net_header error\n");
    link.Close();
    discard();
    Show(prompter, u"发送失败!");
    return;
  }
  unsigned char fileHeader[kFileHeaderSize];
  if (link.RecvAll(kFileHeaderSize, fileHeader) != kFileHeaderSize) {
    std::printf("recv file_header error\n");
    link.Close();
    discard();
    Show(prompter, u"接收失败!");
    return;
  }
  const int32_t fileLength = DecodeFileHeaderLength(fileHeader);
  std::printf("start recv file.total len:%d\n", fileLength);
  // No file has a negative length: the reply is broken, not an empty file.
  if (fileLength < 0) {
    link.Close();
    discard();
    Show(prompter, u"接收失败!");
    return;
  }
  unsigned char buffer[kFilePacketSize];
  int32_t received = 0;
  bool failed = false;
  const int64_t start = NowMs();
  while (received < fileLength) {
    const int32_t want = std::min<int32_t>(fileLength - received, kFilePacketSize);
    if (link.RecvAll(want, buffer) < 0) {
      std::printf("\nrecv error\n");
      failed = true;
      break;
    }
    if (!out->Write(buffer, static_cast<size_t>(want))) {
      std::printf("\nwrite file error\n");
      failed = true;
      break;
    }
    received += want;
    progress.SetProgressText(FormatProgress("File len:%lld", received));
  }
  const int64_t elapsed = NowMs() - start;
  link.Close();
  if (!failed) {
    if (!out->Commit()) {
      std::printf("open file error.%s\n", out->Error().c_str());
      Show(prompter, u"无法创建该文件!");
    } else {
      std::printf("\nget file ok.%.3fk byte/s\n",
                  static_cast<double>(received) / static_cast<double>(elapsed));
      Show(prompter, u"下载成功!");
    }
  } else {
    discard();
    Show(prompter, u"接收失败!");
  }
  progress.SetProgressText(u"");
}

int PutFile(const std::u16string& localPath, std::u16string_view devicePath,
            ProgressSink& progress, MessagePrompter& prompter) {
  fs::path source;
  FilePtr in;
  std::error_code ec;
  // A folder opens as a FILE* on POSIX; it is no file to send.
  if (ToLocalPath(localPath, &source) && !fs::is_directory(source, ec)) {
    in.reset(common::OpenFile(source, "rb"));
  }
  if (!in) {
    Show(prompter, u"打开" + localPath + u"失败\n");
    return kPutFileCannotOpen;
  }
  CTcpLink link(kFileServiceTimeoutMs);
  if (!ConnectFileService(link)) {
    std::printf("connect server error\n");
    in.reset();
    Show(prompter, u"连接终端失败!");
    return kPutFileNoConnection;
  }
  std::unique_ptr<unsigned char[]> packet(new (std::nothrow) unsigned char[kFilePacketSize]);
  if (!packet) return kPutFileNoBuffer;

  // The length field is signed 32-bit and the stream adds the header to it.
  int64_t fileLength = -1;
  if (fseeko(in.get(), 0, SEEK_END) == 0) fileLength = ftello(in.get());
  const bool lengthFits = fileLength >= 0 && fileLength <= INT32_MAX - kNetHeaderSize &&
                          fseeko(in.get(), 0, SEEK_SET) == 0;
  int32_t packetLength = 0;
  if (lengthFits) {
    EncodeNetHeader(kPutFileCommandWord, devicePath, static_cast<int32_t>(fileLength),
                    packet.get());
    const size_t want = static_cast<size_t>(std::min<int64_t>(fileLength, kFirstPacketContent));
    const size_t got = std::fread(packet.get() + kNetHeaderSize, 1, want, in.get());
    if (got == want) packetLength = kNetHeaderSize + static_cast<int32_t>(got);
  }
  if (packetLength == 0) {
    std::printf("read file error\n");
    link.Close();
    in.reset();
    Show(prompter, u"read file error");
    return kPutFileFirstReadFailed;
  }

  const int64_t total = fileLength + kNetHeaderSize;
  std::printf("start send file.total len:%d\n", static_cast<int>(total));
  const int64_t start = NowMs();
  int64_t sent = 0;
  bool complete = false;
  while (sent < total) {
    // After a time-out only the rest of the packet goes again: the device
    // must never see a byte twice.
    int32_t offset = 0;
    int timeouts = 0;
    bool stopped = false;
    while (offset < packetLength) {
      int32_t moved = 0;
      const int rc = link.SendAll(packetLength - offset, packet.get() + offset, &moved);
      offset += moved;
      if (offset == packetLength && rc >= 0) break;
      std::printf("send file error\n");
      timeouts = moved > 0 ? 1 : timeouts + 1;
      if (rc != -1 || timeouts >= kPutFileMaxTimeouts) {
        stopped = true;
        break;
      }
    }
    if (stopped) break;
    sent += packetLength;
    progress.SetProgressText(FormatProgress("Process:%lld%%", sent * 100 / total));
    if (sent == total) {
      std::printf("\n put file ok\n");
      Show(prompter, u"发送成功!");
      progress.SetProgressText(u"");
      complete = true;
      break;
    }
    // Never more than the announced length, even if the file grew meanwhile.
    const size_t want = static_cast<size_t>(std::min<int64_t>(total - sent, kFilePacketSize));
    const size_t got = std::fread(packet.get(), 1, want, in.get());
    if (got < want) {
      // Short before the end is a read error; nothing at all means the file
      // shrank while it was being sent. Either way the device got too little.
      if (std::ferror(in.get())) std::printf("\nread file error\n");
      break;
    }
    packetLength = static_cast<int32_t>(got);
  }
  const int64_t elapsed = NowMs() - start;
  in.reset();
  packet.reset();
  link.Close();
  if (elapsed > 0) {
    std::printf("net speed.%.3fk byte/s\n",
                static_cast<double>(sent) / static_cast<double>(elapsed));
  }
  if (!complete) {
    Show(prompter, u"发送失败!");
    return kPutFileStoppedEarly;
  }
  return kPutFileOk;
}

int UploadConfiguration(const std::string& address, const void* document, int32_t length) {
  const uint32_t parsed = ParseDeviceAddress(address);
  CTcpLink link(kUploadConfigurationTimeoutMs);
  if (parsed == platform::kAddressNone || link.Connect(parsed, kCommandPort) != 1) return -1;
  unsigned char header[kRequestHeaderSize];
  EncodeRequestHeader({kCmdUploadConfiguration, 0, 0}, header);
  unsigned char lengthWord[4];
  EncodeFixed32(lengthWord, static_cast<uint32_t>(length));
  const bool whole = link.SendAll(kRequestHeaderSize, header) == kRequestHeaderSize &&
                     link.SendAll(4, lengthWord) == 4 &&
                     link.SendAll(length, document) == std::max<int32_t>(length, 0) &&
                     length >= 0;
  link.Close();
  return whole ? 0 : -2;
}

int UpgradePackage(const std::string& address, const void* package, uint32_t length,
                   ProgressSink& progress) {
  const uint32_t parsed = ParseDeviceAddress(address);
  CTcpLink link(kUpgradePackageTimeoutMs);
  if (parsed == platform::kAddressNone || link.Connect(parsed, kCommandPort) != 1) return -1;
  unsigned char header[kRequestHeaderSize];
  EncodeRequestHeader({kCmdUpgradePackage, 0, length}, header);
  if (link.SendAll(kRequestHeaderSize, header) != kRequestHeaderSize) return -2;
  const auto* position = static_cast<const unsigned char*>(package);
  uint32_t remaining = length;
  while (remaining != 0) {
    const int32_t chunk = static_cast<int32_t>(std::min(remaining, kPackageChunkSize));
    const int rc = link.SendAll(chunk, position);
    position += chunk;
    remaining -= static_cast<uint32_t>(chunk);
    progress.SetProgressText(FormatProgress(
        "Process:%lld%%", static_cast<long long>(uint64_t{length - remaining} * 100 / length)));
    if (rc != chunk && remaining != 0) return -2;
  }
  unsigned char reply[4];
  if (link.RecvAll(4, reply) != 4 || DecodeFixed32(reply) != 1) return -2;
  return 0;
}

uint32_t ReadWholeFile(std::FILE* file, unsigned char** bufferOut) {
  if (file == nullptr) return 0;
  FilePtr owned(file);
  int64_t length = -1;
  if (fseeko(file, 0, SEEK_END) == 0) length = ftello(file);
  // The package length travels as an unsigned 32-bit word.
  if (length < 0 || length >= static_cast<int64_t>(UINT32_MAX) ||
      fseeko(file, 0, SEEK_SET) != 0) {
    std::printf("malloc buf %d error\r\n", static_cast<int>(length));
    return 0;
  }
  auto* buffer = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(length) + 1));
  if (buffer == nullptr) {
    std::printf("malloc buf %d error\r\n", static_cast<int>(length));
    return 0;
  }
  if (std::fread(buffer, 1, static_cast<size_t>(length), file) != static_cast<size_t>(length)) {
    std::printf("read file %d error\r\n", static_cast<int>(length));
    std::free(buffer);
    return 0;
  }
  buffer[length] = 0;
  *bufferOut = buffer;
  return static_cast<uint32_t>(length);
}

}  // namespace moravel
