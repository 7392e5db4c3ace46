// GetFile: a download from the file service into a local file that replaces
// the earlier one only when the whole content arrived.
#include "moravel/link/file_transfer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include "common/platform/atomic_file.h"
#include "moravel/link/diagnostic_sink.h"
#include "moravel/link/transfer_speed.h"
#include "moravel/link/transfer_support.h"

namespace moravel {

using namespace transfer;
namespace fs = std::filesystem;

namespace {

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
  // Whatever the device sent before it was asked is not its file_header.
  if (const int dropped = link.DiscardReceived(); dropped > 0) {
    WriteDiagnosticF(log, "dropped %d bytes sent before the request\n", dropped);
  }
  if (link.SendAll(kNetHeaderSize, netHeader) < 0) {
    if (link.Cancelled()) return kGetFileCancelled;
    WriteDiagnosticF(log, "send net_header error\n");
    return kGetFileSendFailed;
  }
  unsigned char fileHeader[kFileHeaderSize];
  const int got = link.RecvReply(kFileHeaderSize, fileHeader);
  if (got != kFileHeaderSize) {
    if (link.Cancelled()) return kGetFileCancelled;
    WriteDiagnosticF(log, "recv file_header error\n");
    return got == -1 ? kGetFileReplyTimedOut : kGetFileReceiveFailed;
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

// Receives length content bytes into out, reporting every 1024-byte packet
// completed (whatever arrives per system call). The bytes
// gather in one block that goes to the file whole, without another copy.
GetFileResult ReceiveContent(CTcpLink& link, int32_t length, common::AtomicFile& out,
                             ProgressSink& progress, DiagnosticSink& log) {
  const size_t blockSize = std::min<size_t>(kReceiveBlockSize, std::max<int32_t>(length, 1));
  std::unique_ptr<unsigned char[]> block = NewBlock(blockSize);
  if (!block) {
    WriteDiagnosticF(log, "\nrecv error\n");
    return kGetFileReceiveFailed;
  }
  int64_t received = 0;
  size_t filled = 0;
  link.StartTransfer();
  while (received < length) {
    const int32_t want =
        static_cast<int32_t>(std::min<int64_t>(length - received, blockSize - filled));
    const int got = link.RecvSome(want, block.get() + filled);
    if (got < 0) {
      if (link.Cancelled()) return kGetFileCancelled;
      WriteDiagnosticF(log, "\nrecv error\n");
      if (got == kLinkTooSlow) return kGetFileTooSlow;
      return got == -1 ? kGetFileReplyTimedOut : kGetFileReceiveFailed;
    }
    filled += static_cast<size_t>(got);
    ForEachPacketEnd(received, received + got, length, [&](int64_t end) {
      progress.ReportProgress({TransferProgress::Direction::kReceiving, end, length});
    });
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
                      const std::u16string& localPath) {
  DiagnosticSink& log = context.Diagnostics();
  CTcpLink link(kFileServiceTimeoutMs, context.cancel, context.limits);
  if (!ConnectTo(link, context.address, kFilePort)) {
    if (link.Cancelled()) return kGetFileCancelled;
    WriteDiagnosticF(log, "connect server error\n");
    return kGetFileNoConnection;
  }
  fs::path target;
  std::unique_ptr<common::AtomicFile> out = CreateLocalFile(localPath, &target);
  if (!out) {
    WriteDiagnosticF(log, "open file error.%s\n", ForLog(target).c_str());
    link.Close();
    return kGetFileCannotCreate;
  }
  int32_t length = 0;
  GetFileResult result = RequestDownload(link, devicePath, &length, log);
  if (result != kGetFileOk) {
    link.Close();
    out->Abandon();
    return result;
  }
  context.RecordHeaderArrived();
  const auto start = std::chrono::steady_clock::now();
  result = ReceiveContent(link, length, *out, context.Progress(), log);
  const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  link.Close();
  if (result == kGetFileOk && !out->Commit()) {
    WriteDiagnosticF(log, "open file error.%s\n", out->Error().c_str());
    result = kGetFileCannotCreate;
  }
  if (result != kGetFileOk) out->Abandon();
  if (result == kGetFileOk) {
    WriteDiagnosticF(log, "\nget file ok. %s\n", FormatTransferSpeed(length, elapsed).c_str());
  }
  if (result == kGetFileCancelled) WriteDiagnosticF(log, "\nget file cancelled\n");
  return result;
}

}  // namespace moravel
