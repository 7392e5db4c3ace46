// Firmware image upgrade of the T36/Q2/Q4 extensions (command 0xA1005 on the
// command service) and the digest block that travels with the image.
//
// Digest block, 66 bytes: the image's MD5 as 32 lowercase hex digits, first
// digest byte first, each digit one UTF-16LE code unit (64 bytes), then a
// UTF-16 zero. Filled only for an image of exactly kDigestedImageLength bytes;
// for any other length all 66 bytes are zero.
// Request: request header (24), length word (4, signed LE), digest block (66),
// image (length bytes). No reply.
#pragma once

#include <cstdint>
#include <string>

#include "moravel/link/exchange_context.h"
#include "moravel/link/file_source.h"

namespace moravel {

inline constexpr int kDigestBlockSize = 66;
inline constexpr int32_t kDigestedImageLength = 3641344;  // 0x379000
inline constexpr int kUpgradeImageTimeoutMs = 5000;

// 0 the whole request went out; -1 no connection; -2 a part not sent whole
// (or an image file that changed while it was read); kExchangeCancelled.
// Shows nothing. The image is read twice when it comes from disk (digest,
// then send), never held whole.
int UpgradeImage(const ExchangeContext& context, FileSource& image);
int UpgradeImage(const std::string& address, const void* image, int32_t length);

// Fills the 66-byte block at digestBlock for length bytes of image.
void ComputeImageDigest(const void* image, int32_t length, unsigned char* digestBlock);

}  // namespace moravel
