// The file_header/net_header codec, the command-service transfers
// (UploadConfiguration, UpgradePackage) and ReadWholeFile. GetFile and PutFile
// live in get_file.cpp and put_file.cpp.
#include "moravel/link/file_transfer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include "moravel/link/diagnostic_sink.h"
#include "moravel/link/transfer_support.h"

namespace moravel {

using namespace transfer;

namespace {

// Both time-outs go to the CTcpLink constructor, so they apply to the connection attempt before a
// transfer begins.
constexpr int32_t kUploadConfigurationTimeoutMs = 1000;
constexpr int32_t kUpgradePackageTimeoutMs = 3000;

// Lets FilePtr close the file on every return path of ReadWholeFile, the early error returns
// included.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

// Writes exactly kNetHeaderSize bytes, so out must have room for 264. The memset supplies the zero
// padding after a short path: a path of 3 units fills bytes 4 to 9 and leaves 10 to 259 zero.
void EncodeNetHeader(uint32_t commandWord, std::u16string_view devicePath, int32_t fileLength,
                     unsigned char* out) {
  std::memset(out, 0, kNetHeaderSize);
  EncodeFixed32(out, commandWord);
  const size_t units = std::min<size_t>(devicePath.size(), kNetHeaderPathUnits);
  for (size_t i = 0; i < units; ++i) {
    out[4 + 2 * i] = static_cast<unsigned char>(devicePath[i]);
    out[4 + 2 * i + 1] = static_cast<unsigned char>(devicePath[i] >> 8);
  }
  // The offset works out as 4 + 256 = 260. The cast keeps the bit pattern, so a length of -1 goes
  // out as four 0xFF bytes and DecodeNetHeader gives -1 back.
  EncodeFixed32(out + 4 + 2 * kNetHeaderPathUnits, static_cast<uint32_t>(fileLength));
}

// Reads 264 bytes from in, which must hold that many. The whole path field is scanned even after
// its first zero unit, because content behind that zero has to be noticed too.
NetHeader DecodeNetHeader(const unsigned char* in) {
  NetHeader header;
  header.commandWord = DecodeFixed32(in);
  bool ended = false;
  for (int i = 0; i < kNetHeaderPathUnits; ++i) {
    // The low byte comes first: bytes 0x41 0x04 give the unit 0x0441.
    const char16_t unit = static_cast<char16_t>(in[4 + 2 * i] | (in[4 + 2 * i + 1] << 8));
    if (unit == 0) {
      ended = true;
    } else if (ended) {
      // Units after the first zero are flagged but not stored: 'a', 0, 'b' gives the path "a" with
      // the flag set, while 'a', 0, 0 gives the same path without it.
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

// The result may be negative, since the four bytes come straight from the sender; RequestDownload
// in get_file.cpp refuses such a length before using it.
int32_t DecodeFileHeaderLength(const unsigned char* in) {
  return static_cast<int32_t>(DecodeFixed32(in + 256));
}

namespace {

// Sends length bytes of source in pieces of at most chunk bytes, calling
// afterChunk(sentSoFar, wholeChunk) after each. 0 all sent, -2 a send failed,
// the source came up short or changed meanwhile, kTransferTooSlow,
// kExchangeCancelled.
template <typename AfterChunk>
int SendSource(CTcpLink& link, FileSource& source, uint64_t length, uint32_t chunk,
               DiagnosticSink& log, AfterChunk afterChunk) {
  const unsigned char* whole = source.Contiguous();
  std::unique_ptr<unsigned char[]> buffer;
  // An empty source needs no buffer: the loop below does not run and control goes straight to the
  // Unchanged check.
  if (whole == nullptr && length != 0) {
    buffer = NewBlock(static_cast<size_t>(std::min<uint64_t>(length, chunk)));
    if (!buffer) return -2;
  }
  uint64_t position = 0;
  while (position < length) {
    // The chunk bound keeps the size within int32_t. With 300000 bytes and a chunk of 0x24000
    // (147456), the pieces are 147456, 147456 and 5088 bytes.
    const int32_t size = static_cast<int32_t>(std::min<uint64_t>(length - position, chunk));
    const unsigned char* data = whole != nullptr ? whole + position : buffer.get();
    // The length has already been announced, so a short read has to end the transfer; going on
    // would send stale buffer bytes in place of the missing ones.
    if (whole == nullptr && source.ReadAt(position, buffer.get(), static_cast<size_t>(size)) !=
                                size) {
      WriteDiagnosticF(log, "%s could not be read whole (it changed while being sent?)\n",
                       source.Name().c_str());
      return -2;
    }
    const int rc = link.SendAll(size, data);
    // Cancellation and slowness are sorted out here because the callback gets just a yes or no.
    // Other short sends reach it as wholeChunk false, and the caller decides whether they are
    // fatal.
    if (rc == kLinkCancelled) return kExchangeCancelled;
    if (rc == kLinkTooSlow) return kTransferTooSlow;
    position += static_cast<uint64_t>(size);
    if (!afterChunk(position, rc == size)) return -2;
  }
  // Asked after the loop so that it covers the whole time of reading. A change turns a fully sent
  // stream into -2, which keeps the callers from recording a whole delivery.
  if (!source.Unchanged()) {
    WriteDiagnosticF(log, "%s\n", DescribeChangedSource(source).c_str());
    return -2;
  }
  return 0;
}

}  // namespace

int UploadConfiguration(const ExchangeContext& context, FileSource& document) {
  // Refused before connecting, so the device sees nothing of a document longer than 2147483647
  // bytes.
  if (document.Length() > static_cast<uint64_t>(INT32_MAX)) return -2;
  CTcpLink link(kUploadConfigurationTimeoutMs, context.cancel, context.limits);
  if (!ConnectTo(link, context.address, kCommandPort)) {
    return link.Cancelled() ? kExchangeCancelled : -1;
  }
  link.StartTransfer();
  unsigned char header[kRequestHeaderSize + 4];
  // The request header carries 0 as its last field here; the document length travels in the
  // separate word that follows it.
  EncodeRequestHeader({kCmdUploadConfiguration, 0, 0}, header);
  EncodeFixed32(header + kRequestHeaderSize, static_cast<uint32_t>(document.Length()));
  if (link.SendAll(kRequestHeaderSize, header) != kRequestHeaderSize ||
      link.SendAll(4, header + kRequestHeaderSize) != 4) {
    return link.Cancelled() ? kExchangeCancelled : -2;
  }
  // A chunk not sent whole ends the upload at once, the last one included, because no reply
  // follows that could settle the matter.
  const int rc = SendSource(link, document, document.Length(), kTransferBlockSize,
                            context.Diagnostics(), [](uint64_t, bool whole) { return whole; });
  // No answer is read, so 0 means that the bytes went out and the source stayed unchanged, not
  // that the device accepted the document.
  if (rc == 0) context.RecordWholeDelivery();
  link.Close();
  return rc;
}

int UploadConfiguration(const ExchangeContext& context, const void* document, int32_t length) {
  if (length < 0) {
    // The header and the length word still go out, as they always did.
    CTcpLink link(kUploadConfigurationTimeoutMs, context.cancel, context.limits);
    if (!ConnectTo(link, context.address, kCommandPort)) {
      return link.Cancelled() ? kExchangeCancelled : -1;
    }
    unsigned char request[kRequestHeaderSize + 4];
    EncodeRequestHeader({kCmdUploadConfiguration, 0, 0}, request);
    EncodeFixed32(request + kRequestHeaderSize, static_cast<uint32_t>(length));
    // The send results are not looked at, since this path ends in -2 or kExchangeCancelled
    // whatever they are.
    link.SendAll(kRequestHeaderSize, request);
    link.SendAll(4, request + kRequestHeaderSize);
    return link.Cancelled() ? kExchangeCancelled : -2;
  }
  // Negative lengths must have been dealt with above: cast to uint64_t, -1 would become an
  // enormous length. The view does not copy, so document must stay valid until the call returns.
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
  CTcpLink link(kUpgradePackageTimeoutMs, context.cancel, context.limits);
  if (!ConnectTo(link, context.address, kCommandPort)) {
    return link.Cancelled() ? kExchangeCancelled : -1;
  }
  // The answer awaited at the end must be the device's answer to this package.
  link.DiscardReceived();
  link.StartTransfer();
  unsigned char header[kRequestHeaderSize];
  // The size check above makes this cast lossless. Unlike a configuration upload, the length sits
  // in the header itself and no length word follows.
  EncodeRequestHeader({kCmdUpgradePackage, 0, static_cast<uint32_t>(length)}, header);
  if (link.SendAll(kRequestHeaderSize, header) != kRequestHeaderSize) {
    return link.Cancelled() ? kExchangeCancelled : -2;
  }
  ProgressSink& progress = context.Progress();
  // A chunk not sent whole ends the upgrade unless it was the last one; the
  // missing reply then tells.
  bool everyChunkWhole = true;
  // For a package of 300000 bytes, a short first chunk gives sent = 147456 and stops with -2. A
  // short last chunk gives sent = 300000, so SendSource still returns 0 and the reply is awaited.
  const int rc = SendSource(link, package, length, kPackageChunkSize, context.Diagnostics(),
                            [&](uint64_t sent, bool whole) {
                              progress.ReportProgress({TransferProgress::Direction::kSending,
                                                      static_cast<int64_t>(sent),
                                                      static_cast<int64_t>(length)});
                              everyChunkWhole &= whole;
                              return whole || sent == length;
                            });
  if (rc != 0) return rc;
  // The device may take its time over the package; its answer is a short
  // reply, bounded by the reply wait rather than the rate.
  link.EndTransfer();
  // A 0 from SendSource is not enough here, since the last chunk may have fallen short. The
  // delivery is recorded before the reply is read, so the record stands even if the answer is late
  // or a refusal.
  if (everyChunkWhole) context.RecordWholeDelivery();
  unsigned char reply[4];
  const int got = link.RecvReply(4, reply);
  // The size is tested first because reply is uninitialised unless four bytes came. A complete
  // answer other than 1 ends as -2, and got == -1 is reported as a time-out.
  if (got != 4 || DecodeFixed32(reply) != 1) {
    if (link.Cancelled()) return kExchangeCancelled;
    return got == -1 ? kReplyTimedOut : -2;
  }
  return 0;
}

int UpgradePackage(const ExchangeContext& context, const void* package, uint32_t length) {
  BufferViewSource source(package, length, "package");
  return UpgradePackage(context, source);
}

int UpgradePackage(const std::string& address, const void* package, uint32_t length,
                   ProgressSink& progress) {
  // The context keeps a pointer to progress, which suffices because the call blocks until the
  // exchange is over.
  ExchangeContext context = ContextFor(address);
  context.progress = &progress;
  return UpgradePackage(context, package, length);
}

uint32_t ReadWholeFile(std::FILE* file, unsigned char** bufferOut) {
  if (file == nullptr) return 0;
  // From here the file belongs to this function: the caller must not use or close it again,
  // whatever the result.
  FilePtr owned(file);
  // Stays -1 when the seek fails, so the range check below catches a failed seek and a failed
  // ftello alike.
  int64_t length = -1;
  if (fseeko(file, 0, SEEK_END) == 0) length = ftello(file);
  // The package length travels as an unsigned 32-bit word.
  if (length < 0 || length >= static_cast<int64_t>(UINT32_MAX) ||
      fseeko(file, 0, SEEK_SET) != 0) {
    WriteDiagnosticF(DefaultDiagnosticSink(), "malloc buf %d error\r\n", static_cast<int>(length));
    return 0;
  }
  // The extra byte holds the closing zero and keeps the request above zero for an empty file, so a
  // null result means that memory ran out. The largest length let through is 4294967294, so length
  // + 1 still fits in 32 bits.
  auto* buffer = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(length) + 1));
  if (buffer == nullptr) {
    WriteDiagnosticF(DefaultDiagnosticSink(), "malloc buf %d error\r\n", static_cast<int>(length));
    return 0;
  }
  // An empty file passes this test, as 0 bytes read equals a length of 0, and goes on to get its
  // one-byte buffer.
  if (std::fread(buffer, 1, static_cast<size_t>(length), file) != static_cast<size_t>(length)) {
    WriteDiagnosticF(DefaultDiagnosticSink(), "read file %d error\r\n", static_cast<int>(length));
    std::free(buffer);
    return 0;
  }
  buffer[length] = 0;
  *bufferOut = buffer;
  // 0 stands for failure and for an empty file; a caller that sets its pointer to null beforehand
  // can tell them apart, as just the empty file sets it.
  return static_cast<uint32_t>(length);
}


}  // namespace moravel
