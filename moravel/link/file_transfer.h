// File transfers: GetFile and PutFile on a host's file service (TCP 8765),
// UploadConfiguration and UpgradePackage on the command service (TCP 34918),
// and ReadWholeFile. Blocking, caller's thread.
//
// net_header, client to device at the start of every file-service transfer,
// 264 bytes, numbers little-endian:
//   offset   0    4  command word: 5000 download, 5001 upload
//   offset   4  256  device path: at most 128 UTF-16LE code units, longer paths
//                    cut after 128, the rest zero (128 units: no terminator)
//   offset 260    4  file length: upload the local file's length; download 0
// file_header, device to client in answer to a download, 260 bytes:
//   offset   0  256  not used by the client
//   offset 256    4  length of the content that follows (signed)
// An upload goes out in packets of at most 1024 bytes: the first holds the
// net_header and the file's first 760 bytes, each further one 1024 bytes.
// How many packets go into one system call is ours (up to 256 KiB): the bytes
// on the wire are the same, and the progress reports still count packets.
//
// Every operation takes an ExchangeContext (its device, progress sink,
// diagnostic sink and cancel token; exchange_context.h), safe to run from
// many threads at once; those of the command service also have a form that
// takes an address text. None of them shows anything: each returns its code,
// and the caller chooses the message. GetFile and PutFile use a 500 ms
// time-out per wait (the exchange's reply wait once connected,
// exchange_limits.h). Their speed lines read "速度 3.9 MB/s". Files sent come
// from a FileSource (file_source.h): read from disk as they go, or shared in
// memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "moravel/link/exchange_context.h"
#include "moravel/link/file_source.h"
#include "moravel/link/progress_sink.h"

namespace moravel {

inline constexpr uint32_t kGetFileCommandWord = 5000;
inline constexpr uint32_t kPutFileCommandWord = 5001;
inline constexpr int kNetHeaderPathUnits = 128;
inline constexpr int kNetHeaderSize = 4 + 2 * kNetHeaderPathUnits + 4;  // 264
inline constexpr int kFileHeaderSize = 256 + 4;                          // 260
inline constexpr int kFilePacketSize = 1024;
inline constexpr int kFirstPacketContent = kFilePacketSize - kNetHeaderSize;  // 760
inline constexpr int kFileServiceTimeoutMs = 500;
// PutFile re-sends the unsent rest of a packet after a send time-out; this
// many consecutive time-outs without progress end the transfer.
inline constexpr int kPutFileMaxTimeouts = 10;
// UpgradePackage hands the package to the connection in chunks of this size.
inline constexpr uint32_t kPackageChunkSize = 0x24000;

void EncodeNetHeader(uint32_t commandWord, std::u16string_view devicePath,
                     int32_t fileLength, unsigned char* out);
struct NetHeader {
  uint32_t commandWord = 0;
  std::u16string devicePath;  // up to the first zero unit
  bool pathHasInnerZero = false;  // a zero unit followed by non-zero units
  int32_t fileLength = 0;
};
NetHeader DecodeNetHeader(const unsigned char* in);
void EncodeFileHeader(int32_t fileLength, unsigned char* out);
int32_t DecodeFileHeaderLength(const unsigned char* in);

// GetFile's results.
enum GetFileResult : int {
  kGetFileOk = 0,
  kGetFileNoConnection = -1,
  kGetFileCannotCreate = -2,              // the local file cannot be created
  kGetFileSendFailed = -3,                // the net_header was not sent
  kGetFileReceiveFailed = -4,             // no whole file_header, a negative
                                          // length, or the content broke off
  kGetFileWriteFailed = -5,               // the local disk refused the content
  kGetFileCancelled = kExchangeCancelled,
  kGetFileReplyTimedOut = kReplyTimedOut, // the file_header did not come within
                                          // the reply wait, or the content
                                          // stood still for as long
  kGetFileTooSlow = kTransferTooSlow,     // the content fell below the
                                          // exchange's minimum rate
};

// Downloads devicePath into localPath. The content goes to a uniquely named
// temporary file beside localPath (common::AtomicFile), renamed over it only
// when all of it arrived; on any failure or cancellation the temporary file
// is removed and an earlier file is kept. Reports every packet received
// (kReceiving, of the file_header's length) and records in the context when
// the file_header arrived.
GetFileResult GetFile(const ExchangeContext& context, std::u16string_view devicePath,
                      const std::u16string& localPath);

// PutFile's results.
enum PutFileResult : int {
  kPutFileOk = 0,
  kPutFileCannotOpen = -1,
  kPutFileNoConnection = -2,
  kPutFileFirstReadFailed = -3,
  kPutFileNoBuffer = -4,
  kPutFileStoppedEarly = -5,     // a send error, too many time-outs, a read
                                 // error, or a file that shrank after its
                                 // length was sent or changed while sent
                                 // (then not recorded whole)
  kPutFileCancelled = -6,
  kPutFileTooSlow = kTransferTooSlow,  // the device took the stream slower
                                       // than the exchange's minimum rate
};
// Uploads source to devicePath (empty: an all-zero path field); 0 only when
// the whole stream went out. Reports every packet sent (kSending, of the
// stream: the file and its net_header).
int PutFile(const ExchangeContext& context, FileSource& source, std::u16string_view devicePath);
// The same for a local file, read from disk as it goes.
int PutFile(const ExchangeContext& context, const std::u16string& localPath,
            std::u16string_view devicePath);

// Command 0xA1004: header, length word, document. 0 all sent; -1 no
// connection; -2 a part not sent whole (or a document that changed while
// sent); kTransferTooSlow; kExchangeCancelled. Time-out 1000 ms. Shows nothing.
int UploadConfiguration(const ExchangeContext& context, FileSource& document);
int UploadConfiguration(const ExchangeContext& context, const void* document, int32_t length);
int UploadConfiguration(const std::string& address, const void* document, int32_t length);

// Command 0xA1009 with the package length in the header, the package in
// chunks of kPackageChunkSize with a progress report (kSending, of the
// package's length) after each, then a 4-byte reply. 0 the device answered 1; -1 no connection; kReplyTimedOut the
// reply did not come within the reply wait; kTransferTooSlow the package went
// out below the minimum rate; -2 any other failure (a package file that
// shrank or changed while sent included: not recorded whole, no answer
// awaited); kExchangeCancelled.
// Time-out 3000 ms.
int UpgradePackage(const ExchangeContext& context, FileSource& package);
int UpgradePackage(const ExchangeContext& context, const void* package, uint32_t length);
int UpgradePackage(const std::string& address, const void* package, uint32_t length,
                   ProgressSink& progress);

// Reads an open binary file whole and closes it on every path. Returns the
// length and sets *bufferOut to a malloc'd buffer of length + 1 bytes (content
// and a zero byte), released by the caller with free(); returns 0 on failure
// (*bufferOut untouched) and for an empty file (*bufferOut holds one zero).
uint32_t ReadWholeFile(std::FILE* file, unsigned char** bufferOut);

}  // namespace moravel
