#include "moravel/link/image_upgrade.h"

#include <cstring>

#include "moravel/link/command_messages.h"
#include "moravel/link/md5_digest.h"
#include "moravel/link/tcp_link.h"

namespace moravel {

void ComputeImageDigest(const void* image, int32_t length, unsigned char* digestBlock) {
  std::memset(digestBlock, 0, kDigestBlockSize);
  if (length != kDigestedImageLength) return;
  Md5Value digest;
  if (!ComputeMd5(image, static_cast<size_t>(length), digest)) {
    return;  // a zero block: the device refuses the image rather than a wrong digest
  }
  static constexpr char kHex[] = "0123456789abcdef";
  for (unsigned i = 0; i < 16; ++i) {
    digestBlock[4 * i + 0] = static_cast<unsigned char>(kHex[digest[i] >> 4]);
    digestBlock[4 * i + 2] = static_cast<unsigned char>(kHex[digest[i] & 0x0f]);
  }
}

int UpgradeImage(const std::string& address, const void* image, int32_t length) {
  unsigned char digestBlock[kDigestBlockSize];
  ComputeImageDigest(image, length, digestBlock);
  unsigned char header[kRequestHeaderSize];
  EncodeRequestHeader({kCmdUpgradeImage, 0, 0}, header);
  unsigned char lengthWord[4];
  EncodeFixed32(lengthWord, static_cast<uint32_t>(length));

  const uint32_t parsed = ParseDeviceAddress(address);
  CTcpLink link(kUpgradeImageTimeoutMs);
  if (parsed == platform::kAddressNone || link.Connect(parsed, kCommandPort) != 1) return -1;
  const bool whole = link.SendAll(kRequestHeaderSize, header) == kRequestHeaderSize &&
                     link.SendAll(4, lengthWord) == 4 &&
                     link.SendAll(kDigestBlockSize, digestBlock) == kDigestBlockSize &&
                     length >= 0 && link.SendAll(length, image) == length;
  link.Close();
  return whole ? 0 : -2;
}

}  // namespace moravel
