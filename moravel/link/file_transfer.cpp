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
#include "moravel/link/command_messages.h"
#include "moravel/link/diagnostic_sink.h"
#include "moravel/link/exchange_context.h"
#include "moravel/link/file_source.h"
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

bool ConnectTo(CTcpLink& link, const std::string& address, uint16_t port) {
  const uint32_t parsed = ParseDeviceAddress(address);
  return parsed != platform::kAddressNone && link.Connect(parsed, port) == 1;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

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
constexpr size_t kTransferBlockSize = 256 * 1024;
// A download gathers this much before it writes to the local file.
constexpr size_t kReceiveBlockSize = 1024 * 1024;

std::unique_ptr<unsigned char[]> NewBlock(size_t size) {
  return std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[size]);
}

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

namespace {

// --- GetFile ---------------------------------------------------------------

// The local file of a download: a uniquely named temporary beside the target
// that replaces it only once complete, so a broken or cancelled download
// never destroys a good file and two downloads of one name never write into
// one file. nullptr when the folder cannot take it.
std::unique_ptr<common::AtomicFile> CreateLocalFile(const std::u16string& localPath,
                                                    fs::path* target) {
  std::error_code ec;
  if (!ToLocalPath(localPath, target) || !target->has_filename() ||
      fs::is_directory(*target, ec)) {
    return nullptr;
  }
  auto file = std::make_unique<common::AtomicFile>(*target);
  if (!file->Open()) return nullptr;
  return file;
}

// Sends the download request and takes the file_header's length.
GetFileResult RequestDownload(CTcpLink& link, std::u16string_view devicePath, int32_t* length,
                              DiagnosticSink& log) {
  unsigned char netHeader[kNetHeaderSize];
  EncodeNetHeader(kGetFileCommandWord, devicePath, 0, netHeader);
  if (link.SendAll(kNetHeaderSize, netHeader) < 0) {
    if (link.Cancelled()) return kGetFileCancelled;
    WriteDiagnosticF(log, "send net_header error\n");
    return kGetFileSendFailed;
  }
  unsigned char fileHeader[kFileHeaderSize];
  if (link.RecvAll(kFileHeaderSize, fileHeader) != kFileHeaderSize) {
    if (link.Cancelled()) return kGetFileCancelled;
    WriteDiagnosticF(log, "recv file_header error\n");
    return kGetFileReceiveFailed;
  }
  *length = DecodeFileHeaderLength(fileHeader);
  WriteDiagnosticF(log, "start recv file.total len:%d\n", *length);
  // No file has a negative length: the reply is broken, not an empty file.
  if (*length < 0) {
    WriteDiagnosticF(log, "bad file length %d\n", *length);
    return kGetFileReceiveFailed;
  }
  return kGetFileOk;
}

// Receives length content bytes into out, showing "File len:%d" for every
// 1024-byte packet completed (whatever arrives per system call). The bytes
// gather in one block that goes to the file whole, without another copy.
GetFileResult ReceiveContent(CTcpLink& link, int32_t length, common::AtomicFile& out,
                             ProgressSink& progress, DiagnosticSink& log) {
  const size_t blockSize = std::min<size_t>(kReceiveBlockSize, std::max<int32_t>(length, 1));
  std::unique_ptr<unsigned char[]> block = NewBlock(blockSize);
  if (!block) {
    WriteDiagnosticF(log, "\nrecv error\n");
    return kGetFileReceiveFailed;
  }
  ProgressFigure figure(progress, u"File len:", u"");
  int64_t received = 0;
  size_t filled = 0;
  while (received < length) {
    const int32_t want =
        static_cast<int32_t>(std::min<int64_t>(length - received, blockSize - filled));
    const int got = link.RecvSome(want, block.get() + filled);
    if (got < 0) {
      if (link.Cancelled()) return kGetFileCancelled;
      WriteDiagnosticF(log, "\nrecv error\n");
      return kGetFileReceiveFailed;
    }
    filled += static_cast<size_t>(got);
    ForEachPacketEnd(received, received + got, length, [&](int64_t end) { figure.Show(end); });
    received += got;
    if (filled == blockSize || received == length) {
      if (!out.Write(block.get(), filled)) {
        WriteDiagnosticF(log, "\nwrite file error\n");
        return kGetFileWriteFailed;
      }
      filled = 0;
    }
  }
  return kGetFileOk;
}

}  // namespace

GetFileResult GetFile(const ExchangeContext& context, std::u16string_view devicePath,
                      const std::u16string& localPath, MessagePrompter& prompter) {
  DiagnosticSink& log = context.Diagnostics();
  CTcpLink link(kFileServiceTimeoutMs, context.cancel);
  if (!ConnectTo(link, context.address, kFilePort)) {
    if (link.Cancelled()) return kGetFileCancelled;
    WriteDiagnosticF(log, "connect server error\n");
    Show(prompter, u"连接终端失败!");
    return kGetFileNoConnection;
  }
  fs::path target;
  std::unique_ptr<common::AtomicFile> out = CreateLocalFile(localPath, &target);
  if (!out) {
    WriteDiagnosticF(log, "open file error.%s\n", ForLog(target).c_str());
    link.Close();
    Show(prompter, u"无法创建该文件!");
    return kGetFileCannotCreate;
  }
  int32_t length = 0;
  GetFileResult result = RequestDownload(link, devicePath, &length, log);
  if (result != kGetFileOk) {
    link.Close();
    out->Abandon();
    if (result == kGetFileSendFailed) Show(prompter, u"发送失败!");
    if (result == kGetFileReceiveFailed) Show(prompter, u"接收失败!");
    return result;
  }
  const int64_t start = NowMs();
  result = ReceiveContent(link, length, *out, context.Progress(), log);
  const int64_t elapsed = NowMs() - start;
  link.Close();
  if (result == kGetFileOk && !out->Commit()) {
    WriteDiagnosticF(log, "open file error.%s\n", out->Error().c_str());
    result = kGetFileCannotCreate;
  }
  if (result != kGetFileOk) out->Abandon();
  switch (result) {
    case kGetFileOk:
      WriteDiagnosticF(log, "\nget file ok.%.3fk byte/s\n",
                       static_cast<double>(length) / static_cast<double>(elapsed));
      Show(prompter, u"下载成功!");
      break;
    case kGetFileCannotCreate:
      Show(prompter, u"无法创建该文件!");
      break;
    case kGetFileCancelled:
      WriteDiagnosticF(log, "\nget file cancelled\n");
      break;
    default:
      Show(prompter, u"接收失败!");
      break;
  }
  context.Progress().SetProgressText(u"");
  return result;
}

void GetFile(ProgressSink& progress, const std::u16string& devicePath,
             const std::u16string& localPath, MessagePrompter& prompter) {
  GetFile(CurrentDeviceContext(&progress), devicePath, localPath, prompter);
}

namespace {

// --- PutFile ---------------------------------------------------------------

// The upload stream, net_header and content, handed out block by block.
// Blocks of a contiguous source are sent straight from it; a disk file is
// read into one block buffer as the transfer goes.
class UploadStream {
 public:
  UploadStream(FileSource& source, unsigned char* buffer, size_t bufferSize)
      : source_(source), buffer_(buffer), bufferSize_(bufferSize) {}

  int64_t Total() const { return static_cast<int64_t>(source_.Length()) + kNetHeaderSize; }

  // The first block: the net_header and as much content as fits behind it.
  // False when not even the first packet's content could be read.
  bool First(std::u16string_view devicePath, const unsigned char** data, int32_t* size) {
    EncodeNetHeader(kPutFileCommandWord, devicePath, static_cast<int32_t>(source_.Length()),
                    buffer_);
    const uint64_t want = std::min<uint64_t>(source_.Length(), bufferSize_ - kNetHeaderSize);
    const int64_t got = source_.ReadAt(0, buffer_ + kNetHeaderSize, want);
    if (got < static_cast<int64_t>(std::min<uint64_t>(want, kFirstPacketContent))) return false;
    shortRead_ = got < static_cast<int64_t>(want);
    readError_ = false;
    *data = buffer_;
    *size = kNetHeaderSize + static_cast<int32_t>(got);
    return true;
  }

  // The block from stream offset sent on. False when the source came up
  // short (a read error or a file that shrank since its length was sent).
  bool Next(int64_t sent, const unsigned char** data, int32_t* size) {
    if (shortRead_) return false;
    const uint64_t offset = static_cast<uint64_t>(sent - kNetHeaderSize);
    // Never more than the announced length, even if the file grew meanwhile.
    if (const unsigned char* whole = source_.Contiguous()) {
      const uint64_t want = std::min<uint64_t>(source_.Length() - offset, kTransferBlockSize);
      *data = whole + offset;
      *size = static_cast<int32_t>(want);
      return true;
    }
    const uint64_t want = std::min<uint64_t>(source_.Length() - offset, bufferSize_);
    const int64_t got = source_.ReadAt(offset, buffer_, want);
    readError_ = got < 0;
    if (got != static_cast<int64_t>(want)) return false;
    *data = buffer_;
    *size = static_cast<int32_t>(got);
    return true;
  }

  bool ReadError() const { return readError_; }

 private:
  FileSource& source_;
  unsigned char* buffer_;
  size_t bufferSize_;
  bool shortRead_ = false;
  bool readError_ = false;
};

enum class SendOutcome { kSent, kFailed, kCancelled };

// Sends one block whole. After a time-out only the rest goes again (the
// device must never see a byte twice); kPutFileMaxTimeouts consecutive
// time-outs without progress give up. onMoved(count) after every call.
template <typename OnMoved>
SendOutcome SendBlock(CTcpLink& link, const unsigned char* data, int32_t size,
                      DiagnosticSink& log, OnMoved onMoved) {
  int32_t offset = 0;
  int timeouts = 0;
  while (offset < size) {
    int32_t moved = 0;
    const int rc = link.SendAll(size - offset, data + offset, &moved);
    offset += moved;
    if (moved > 0) onMoved(moved);
    if (rc >= 0 && offset == size) break;
    if (rc == kLinkCancelled) return SendOutcome::kCancelled;
    WriteDiagnosticF(log, "send file error\n");
    timeouts = moved > 0 ? 1 : timeouts + 1;
    if (rc != -1 || timeouts >= kPutFileMaxTimeouts) return SendOutcome::kFailed;
  }
  return SendOutcome::kSent;
}

}  // namespace

int PutFile(const ExchangeContext& context, FileSource& source, std::u16string_view devicePath,
            MessagePrompter& prompter) {
  DiagnosticSink& log = context.Diagnostics();
  CTcpLink link(kFileServiceTimeoutMs, context.cancel);
  if (!ConnectTo(link, context.address, kFilePort)) {
    if (link.Cancelled()) return kPutFileCancelled;
    WriteDiagnosticF(log, "connect server error\n");
    Show(prompter, u"连接终端失败!");
    return kPutFileNoConnection;
  }
  // Content in memory goes straight from there: the buffer then only builds
  // the first packet. A disk file is read through it block by block.
  const size_t bufferSize =
      source.Contiguous() != nullptr
          ? kFilePacketSize
          : static_cast<size_t>(std::clamp<uint64_t>(source.Length() + kNetHeaderSize,
                                                     kFilePacketSize, kTransferBlockSize));
  std::unique_ptr<unsigned char[]> buffer = NewBlock(bufferSize);
  if (!buffer) return kPutFileNoBuffer;
  UploadStream stream(source, buffer.get(), bufferSize);
  // The length field is signed 32-bit and the stream adds the header to it.
  const unsigned char* block = nullptr;
  int32_t blockSize = 0;
  if (source.Length() > static_cast<uint64_t>(INT32_MAX - kNetHeaderSize) ||
      !stream.First(devicePath, &block, &blockSize)) {
    WriteDiagnosticF(log, "read file error\n");
    link.Close();
    Show(prompter, u"read file error");
    return kPutFileFirstReadFailed;
  }

  const int64_t total = stream.Total();
  WriteDiagnosticF(log, "start send file.total len:%d\n", static_cast<int>(total));
  ProgressFigure figure(context.Progress(), u"Process:", u"%");
  const int64_t start = NowMs();
  int64_t moved = 0;  // stream bytes that went out
  int result = kPutFileOk;
  for (;;) {
    const SendOutcome outcome = SendBlock(link, block, blockSize, log, [&](int32_t count) {
      ForEachPacketEnd(moved, moved + count, total,
                       [&](int64_t end) { figure.Show(end * 100 / total); });
      moved += count;
    });
    if (outcome != SendOutcome::kSent) {
      result = outcome == SendOutcome::kCancelled ? kPutFileCancelled : kPutFileStoppedEarly;
      break;
    }
    if (moved == total) break;
    if (!stream.Next(moved, &block, &blockSize)) {
      if (stream.ReadError()) {
        WriteDiagnosticF(log, "\nread file error\n");
      } else {
        WriteDiagnosticF(log, "\n%s became shorter while being sent\n", source.Name().c_str());
      }
      result = kPutFileStoppedEarly;
      break;
    }
  }
  const int64_t elapsed = NowMs() - start;
  buffer.reset();
  link.Close();
  if (result == kPutFileOk) {
    WriteDiagnosticF(log, "\n put file ok\n");
    Show(prompter, u"发送成功!");
    figure.Clear();
  }
  if (elapsed > 0) {
    WriteDiagnosticF(log, "net speed.%.3fk byte/s\n",
                     static_cast<double>(moved) / static_cast<double>(elapsed));
  }
  if (result == kPutFileCancelled) WriteDiagnosticF(log, "put file cancelled\n");
  if (result == kPutFileStoppedEarly) Show(prompter, u"发送失败!");
  return result;
}

int PutFile(const ExchangeContext& context, const std::u16string& localPath,
            std::u16string_view devicePath, MessagePrompter& prompter) {
  fs::path path;
  DiskFileSource source;
  if (!ToLocalPath(localPath, &path) || !source.Open(path)) {
    Show(prompter, u"打开" + localPath + u"失败\n");
    return kPutFileCannotOpen;
  }
  return PutFile(context, source, devicePath, prompter);
}

int PutFile(const std::u16string& localPath, std::u16string_view devicePath,
            ProgressSink& progress, MessagePrompter& prompter) {
  return PutFile(CurrentDeviceContext(&progress), localPath, devicePath, prompter);
}

namespace {

// --- Command-service transfers -------------------------------------------

// Sends length bytes of source in pieces of at most chunk bytes, calling
// afterChunk(sentSoFar, wholeChunk) after each. 0 all sent, -2 a send failed
// or the source came up short, kExchangeCancelled.
template <typename AfterChunk>
int SendSource(CTcpLink& link, FileSource& source, uint64_t length, uint32_t chunk,
               DiagnosticSink& log, AfterChunk afterChunk) {
  const unsigned char* whole = source.Contiguous();
  std::unique_ptr<unsigned char[]> buffer;
  if (whole == nullptr && length != 0) {
    buffer = NewBlock(static_cast<size_t>(std::min<uint64_t>(length, chunk)));
    if (!buffer) return -2;
  }
  uint64_t position = 0;
  while (position < length) {
    const int32_t size = static_cast<int32_t>(std::min<uint64_t>(length - position, chunk));
    const unsigned char* data = whole != nullptr ? whole + position : buffer.get();
    if (whole == nullptr && source.ReadAt(position, buffer.get(), static_cast<size_t>(size)) !=
                                size) {
      WriteDiagnosticF(log, "%s could not be read whole (it changed while being sent?)\n",
                       source.Name().c_str());
      return -2;
    }
    const int rc = link.SendAll(size, data);
    if (rc == kLinkCancelled) return kExchangeCancelled;
    position += static_cast<uint64_t>(size);
    if (!afterChunk(position, rc == size)) return -2;
  }
  return 0;
}

}  // namespace

int UploadConfiguration(const ExchangeContext& context, FileSource& document) {
  if (document.Length() > static_cast<uint64_t>(INT32_MAX)) return -2;
  CTcpLink link(kUploadConfigurationTimeoutMs, context.cancel);
  if (!ConnectTo(link, context.address, kCommandPort)) {
    return link.Cancelled() ? kExchangeCancelled : -1;
  }
  unsigned char header[kRequestHeaderSize + 4];
  EncodeRequestHeader({kCmdUploadConfiguration, 0, 0}, header);
  EncodeFixed32(header + kRequestHeaderSize, static_cast<uint32_t>(document.Length()));
  if (link.SendAll(kRequestHeaderSize, header) != kRequestHeaderSize ||
      link.SendAll(4, header + kRequestHeaderSize) != 4) {
    return link.Cancelled() ? kExchangeCancelled : -2;
  }
  const int rc = SendSource(link, document, document.Length(), kTransferBlockSize,
                            context.Diagnostics(), [](uint64_t, bool whole) { return whole; });
  link.Close();
  return rc;
}

int UploadConfiguration(const ExchangeContext& context, const void* document, int32_t length) {
  if (length < 0) {
    // The header and the length word still go out, as they always did.
    CTcpLink link(kUploadConfigurationTimeoutMs, context.cancel);
    if (!ConnectTo(link, context.address, kCommandPort)) {
      return link.Cancelled() ? kExchangeCancelled : -1;
    }
    unsigned char request[kRequestHeaderSize + 4];
    EncodeRequestHeader({kCmdUploadConfiguration, 0, 0}, request);
    EncodeFixed32(request + kRequestHeaderSize, static_cast<uint32_t>(length));
    link.SendAll(kRequestHeaderSize, request);
    link.SendAll(4, request + kRequestHeaderSize);
    return link.Cancelled() ? kExchangeCancelled : -2;
  }
  BufferViewSource source(document, static_cast<uint64_t>(length), "configuration document");
  return UploadConfiguration(context, source);
}

int UploadConfiguration(const std::string& address, const void* document, int32_t length) {
  return UploadConfiguration(ContextFor(address), document, length);
}

int UpgradePackage(const ExchangeContext& context, FileSource& package) {
  const uint64_t length = package.Length();
  // The package length travels as an unsigned 32-bit word.
  if (length > UINT32_MAX) {
    WriteDiagnosticF(context.Diagnostics(), "%s is too large for a package (%llu bytes)\n",
                     package.Name().c_str(), static_cast<unsigned long long>(length));
    return -2;
  }
  CTcpLink link(kUpgradePackageTimeoutMs, context.cancel);
  if (!ConnectTo(link, context.address, kCommandPort)) {
    return link.Cancelled() ? kExchangeCancelled : -1;
  }
  unsigned char header[kRequestHeaderSize];
  EncodeRequestHeader({kCmdUpgradePackage, 0, static_cast<uint32_t>(length)}, header);
  if (link.SendAll(kRequestHeaderSize, header) != kRequestHeaderSize) {
    return link.Cancelled() ? kExchangeCancelled : -2;
  }
  ProgressFigure figure(context.Progress(), u"Process:", u"%");
  // A chunk not sent whole ends the upgrade unless it was the last one; the
  // missing reply then tells.
  const int rc = SendSource(link, package, length, kPackageChunkSize, context.Diagnostics(),
                            [&](uint64_t sent, bool whole) {
                              figure.Show(static_cast<long long>(sent * 100 / length));
                              return whole || sent == length;
                            });
  if (rc != 0) return rc;
  unsigned char reply[4];
  if (link.RecvAll(4, reply) != 4 || DecodeFixed32(reply) != 1) {
    return link.Cancelled() ? kExchangeCancelled : -2;
  }
  return 0;
}

int UpgradePackage(const ExchangeContext& context, const void* package, uint32_t length) {
  BufferViewSource source(package, length, "package");
  return UpgradePackage(context, source);
}

int UpgradePackage(const std::string& address, const void* package, uint32_t length,
                   ProgressSink& progress) {
  ExchangeContext context = ContextFor(address);
  context.progress = &progress;
  return UpgradePackage(context, package, length);
}

uint32_t ReadWholeFile(std::FILE* file, unsigned char** bufferOut) {
  if (file == nullptr) return 0;
  FilePtr owned(file);
  int64_t length = -1;
  if (fseeko(file, 0, SEEK_END) == 0) length = ftello(file);
  // The package length travels as an unsigned 32-bit word.
  if (length < 0 || length >= static_cast<int64_t>(UINT32_MAX) ||
      fseeko(file, 0, SEEK_SET) != 0) {
    WriteDiagnosticF(DefaultDiagnosticSink(), "malloc buf %d error\r\n", static_cast<int>(length));
    return 0;
  }
  auto* buffer = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(length) + 1));
  if (buffer == nullptr) {
    WriteDiagnosticF(DefaultDiagnosticSink(), "malloc buf %d error\r\n", static_cast<int>(length));
    return 0;
  }
  if (std::fread(buffer, 1, static_cast<size_t>(length), file) != static_cast<size_t>(length)) {
    WriteDiagnosticF(DefaultDiagnosticSink(), "read file %d error\r\n", static_cast<int>(length));
    std::free(buffer);
    return 0;
  }
  buffer[length] = 0;
  *bufferOut = buffer;
  return static_cast<uint32_t>(length);
}

}  // namespace moravel
