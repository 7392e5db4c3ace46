// PutFile: an upload to the file service, read from its FileSource block by
// block and sent with as few system calls as the socket allows.
#include "moravel/link/file_transfer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include "moravel/link/diagnostic_sink.h"
#include "moravel/link/transfer_speed.h"
#include "moravel/link/transfer_support.h"

namespace moravel {

using namespace transfer;
namespace fs = std::filesystem;

namespace {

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

enum class SendOutcome { kSent, kFailed, kCancelled, kTooSlow };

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
    if (rc == kLinkTooSlow) return SendOutcome::kTooSlow;
    WriteDiagnosticF(log, "send file error\n");
    timeouts = moved > 0 ? 1 : timeouts + 1;
    if (rc != -1 || timeouts >= kPutFileMaxTimeouts) return SendOutcome::kFailed;
  }
  return SendOutcome::kSent;
}

}  // namespace

int PutFile(const ExchangeContext& context, FileSource& source, std::u16string_view devicePath) {
  DiagnosticSink& log = context.Diagnostics();
  CTcpLink link(kFileServiceTimeoutMs, context.cancel, context.limits);
  if (!ConnectTo(link, context.address, kFilePort)) {
    if (link.Cancelled()) return kPutFileCancelled;
    WriteDiagnosticF(log, "connect server error\n");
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
    return kPutFileFirstReadFailed;
  }

  const int64_t total = stream.Total();
  WriteDiagnosticF(log, "start send file.total len:%d\n", static_cast<int>(total));
  ProgressSink& progress = context.Progress();
  const auto start = std::chrono::steady_clock::now();
  link.StartTransfer();
  int64_t moved = 0;  // stream bytes that went out
  int result = kPutFileOk;
  for (;;) {
    const SendOutcome outcome = SendBlock(link, block, blockSize, log, [&](int32_t count) {
      ForEachPacketEnd(moved, moved + count, total,
                       [&](int64_t end) {
        progress.ReportProgress({TransferProgress::Direction::kSending, end, total});
      });
      moved += count;
    });
    if (outcome != SendOutcome::kSent) {
      result = outcome == SendOutcome::kCancelled ? kPutFileCancelled
               : outcome == SendOutcome::kTooSlow ? kPutFileTooSlow
                                                  : kPutFileStoppedEarly;
      break;
    }
    if (moved == total) {
      if (!source.Unchanged()) {
        WriteDiagnosticF(log, "\n%s\n", DescribeChangedSource(source).c_str());
        result = kPutFileStoppedEarly;
        break;
      }
      context.RecordWholeDelivery();
      break;
    }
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
  const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  buffer.reset();
  link.Close();
  if (result == kPutFileOk) WriteDiagnosticF(log, "\n put file ok\n");
  if (const std::string speed = FormatTransferSpeed(moved, elapsed); !speed.empty()) {
    WriteDiagnosticF(log, "%s\n", speed.c_str());
  }
  if (result == kPutFileCancelled) WriteDiagnosticF(log, "put file cancelled\n");
  return result;
}

int PutFile(const ExchangeContext& context, const std::u16string& localPath,
            std::u16string_view devicePath) {
  fs::path path;
  DiskFileSource source;
  if (!ToLocalPath(localPath, &path) || !source.Open(path)) return kPutFileCannotOpen;
  return PutFile(context, source, devicePath);
}

}  // namespace moravel
