/*
 * Sends an image to a device's command port, preceded by an MD5 digest written as text. The digest
 * goes out ahead of the image, so the source is read through once to compute it and a second time
 * to send it. The digest is taken just for images of kDigestedImageLength bytes; other lengths go
 * with an all-zero block. One Unchanged check after the last byte covers both passes. No reply is
 * read, so success means that everything was sent.
 */
#include "moravel/link/image_upgrade.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "moravel/link/command_messages.h"
#include "moravel/link/md5_digest.h"
#include "moravel/link/tcp_link.h"
#include "moravel/link/transfer_support.h"

namespace moravel {

namespace {

// Puts one hex digit in every second byte: a first digest byte of 0x3f writes '3' at offset 0 and
// 'f' at 2, and the next digest byte starts at 4. The bytes between are not touched, so the caller
// must zero the block first; the 32 digits then read as UTF-16LE text.
void WriteDigestBlock(const unsigned char* digest, unsigned char* digestBlock) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (unsigned i = 0; i < 16; ++i) {
    digestBlock[4 * i + 0] = static_cast<unsigned char>(kHex[digest[i] >> 4]);
    digestBlock[4 * i + 2] = static_cast<unsigned char>(kHex[digest[i] & 0x0f]);
  }
}

// The digest over a source read in blocks. False when it cannot be read
// whole or the digest fails; the block then stays all zero.
bool DigestSource(FileSource& source, unsigned char* digestBlock) {
  constexpr size_t kBlock = 256 * 1024;
  Md5Digest md;
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kBlock]);
  if (!buffer) return false;
  for (uint64_t offset = 0; offset < source.Length();) {
    const int64_t got = source.ReadAt(offset, buffer.get(),
                                      std::min<uint64_t>(kBlock, source.Length() - offset));
    // A count of 0 before the announced length means the source came up short; without this exit
    // the loop would not advance. A short positive count is fine, as offset moves by what was
    // read.
    if (got <= 0) return false;
    md.Update(buffer.get(), static_cast<size_t>(got));
    offset += static_cast<uint64_t>(got);
  }
  Md5Value digest;
  // The block is written after Finish succeeds, so a failure at any step leaves it as the caller
  // passed it.
  if (!md.Finish(digest)) return false;
  WriteDigestBlock(digest.data(), digestBlock);
  return true;
}

}  // namespace

void ComputeImageDigest(const void* image, int32_t length, unsigned char* digestBlock) {
  std::memset(digestBlock, 0, kDigestBlockSize);
  // This also turns away negative lengths before the cast below. The caller sees the same zero
  // block for another length and for a failed digest.
  if (length != kDigestedImageLength) return;
  BufferViewSource source(image, static_cast<uint64_t>(length), "image");
  if (!DigestSource(source, digestBlock)) std::memset(digestBlock, 0, kDigestBlockSize);
}

int UpgradeImage(const ExchangeContext& context, FileSource& image) {
  unsigned char digestBlock[kDigestBlockSize] = {};
  // Checked before reading or connecting; it also keeps the int32_t positions in the send loop
  // from overflowing.
  if (image.Length() > static_cast<uint64_t>(INT32_MAX)) return -2;
  const int32_t length = static_cast<int32_t>(image.Length());
  // A zero block when the digest fails: the device refuses the image rather
  // than take a wrong digest.
  if (length == kDigestedImageLength && !DigestSource(image, digestBlock)) {
    std::memset(digestBlock, 0, kDigestBlockSize);
  }
  // Layout: the request header, the 4-byte image length, then the digest block. The three parts
  // are sent separately below, in this order.
  unsigned char request[kRequestHeaderSize + 4 + kDigestBlockSize];
  EncodeRequestHeader({kCmdUpgradeImage, 0, 0}, request);
  EncodeFixed32(request + kRequestHeaderSize, static_cast<uint32_t>(length));
  std::memcpy(request + kRequestHeaderSize + 4, digestBlock, kDigestBlockSize);

  const uint32_t parsed = ParseDeviceAddress(context.address);
  // The link is opened after the digest pass, so the device does not hold an idle connection while
  // the image is read.
  CTcpLink link(kUpgradeImageTimeoutMs, context.cancel, context.limits);
  if (parsed == platform::kAddressNone || link.Connect(parsed, kCommandPort) != 1) {
    return link.Cancelled() ? kExchangeCancelled : -1;
  }
  link.StartTransfer();
  bool tooSlow = false;
  // Reduces a send to whole or not, and keeps slowness in tooSlow because the reason would
  // otherwise be lost by the time the result is chosen.
  auto send = [&](int32_t size, const unsigned char* data) {
    const int rc = link.SendAll(size, data);
    tooSlow |= rc == kLinkTooSlow;
    return rc == size;
  };
  const unsigned char* whole = image.Contiguous();
  std::unique_ptr<unsigned char[]> buffer;
  constexpr int32_t kBlock = 256 * 1024;
  if (whole == nullptr) buffer.reset(new (std::nothrow) unsigned char[kBlock]);
  bool sent = send(kRequestHeaderSize, request) && send(4, request + kRequestHeaderSize) &&
              send(kDigestBlockSize, request + kRequestHeaderSize + 4) &&
              (whole != nullptr || buffer != nullptr);
  for (int32_t position = 0; sent && position < length;) {
    // An image of 600000 bytes goes out as 262144, 262144 and 75712 bytes.
    const int32_t size = std::min(kBlock, length - position);
    const unsigned char* data = whole != nullptr ? whole + position : buffer.get();
    // The device has been told the full length, so a short read ends the send instead of passing
    // on leftover buffer content.
    if (whole == nullptr && image.ReadAt(static_cast<uint64_t>(position), buffer.get(),
                                         static_cast<size_t>(size)) != size) {
      WriteDiagnosticF(context.Diagnostics(), "%s could not be read whole\n",
                       image.Name().c_str());
      sent = false;
      break;
    }
    sent = send(size, data);
    position += size;
  }
  // The digest was taken in a pass before the send: a change since makes
  // the two disagree, and the device refuses the image.
  if (sent && !image.Unchanged()) {
    WriteDiagnosticF(context.Diagnostics(), "%s\n", transfer::DescribeChangedSource(image).c_str());
    sent = false;
  }
  if (sent) context.RecordWholeDelivery();
  link.Close();
  // Cancellation outranks slowness, and both outrank the general -2. A cancel that comes after
  // everything was sent does not alter the result 0.
  if (!sent && link.Cancelled()) return kExchangeCancelled;
  if (!sent && tooSlow) return kTransferTooSlow;
  return sent ? 0 : -2;
}

int UpgradeImage(const std::string& address, const void* image, int32_t length) {
  if (length < 0) {
    // As it always did: the header and length word go, then the request fails.
    unsigned char header[kRequestHeaderSize + 4 + kDigestBlockSize] = {};
    EncodeRequestHeader({kCmdUpgradeImage, 0, 0}, header);
    EncodeFixed32(header + kRequestHeaderSize, static_cast<uint32_t>(length));
    const uint32_t parsed = ParseDeviceAddress(address);
    CTcpLink link(kUpgradeImageTimeoutMs);
    if (parsed == platform::kAddressNone || link.Connect(parsed, kCommandPort) != 1) return -1;
    // The zeroed digest block goes along in the same send; its result does not matter, as the call
    // returns -2 either way.
    link.SendAll(sizeof header, header);
    return -2;
  }
  BufferViewSource source(image, static_cast<uint64_t>(length), "image");
  return UpgradeImage(ContextFor(address), source);
}

}  // namespace moravel
