/*
 * Checks the digest block of an image and the request that carries it. ComputeImageDigest fills
 * the block for one exact image length and zeroes it for the other lengths tried; UpgradeImage
 * sends the request header, the length, that block and the image. The digest is compared with the
 * md5sum program, the request with what a scripted peer received, and finally a simulated device
 * judges the digest itself.
 */
#include "moravel/link/image_upgrade.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "moravel/devsim/device_simulator.h"
#include "moravel/link/command_messages.h"
#include "tests/moravel/link/test_support.h"
#ifndef _WIN32
#include "tests/support/child_program.h"
#endif

namespace moravel {
namespace {

using testing::PatternBytes;
using testing::PeerScript;
using test_support::ScratchFolder;
using testing::ScriptedPeer;
using testing::WriteFile;
using Bytes = std::vector<unsigned char>;

// md5sum is a Linux program, and the Windows digest seam has its own test
// against known digests.
#ifndef _WIN32
// The digest as the system's md5sum prints it, as a check independent of our
// own use of libcrypto.
std::string Md5sumOf(const std::filesystem::path& file) {
  // md5sum prints the 32 hex digits first and the file name after them. A failed run gives an
  // empty string, which the caller's size check turns into a test failure.
  const test_support::ChildRun run = test_support::RunProgram({"/usr/bin/md5sum", file.string()});
  return run.exitCode == 0 && run.out.size() >= 32 ? run.out.substr(0, 32) : std::string();
}

TEST(ImageDigestTest, FullSizeImageCarriesItsMd5AsUtf16Hex) {
  const Bytes image = PatternBytes(kDigestedImageLength);
  ScratchFolder folder;
  WriteFile(folder.Root() / "Image.dd", image);
  const std::string expected = Md5sumOf(folder.Root() / "Image.dd");
  ASSERT_EQ(expected.size(), 32u);
  unsigned char block[kDigestBlockSize];
  ComputeImageDigest(image.data(), kDigestedImageLength, block);
  Bytes wanted;
  for (char c : expected) {
    wanted.push_back(static_cast<unsigned char>(c));
    wanted.push_back(0);
  }
  // The closing zero unit: 32 digits and this one make 33 units of two bytes, 66 in all.
  wanted.push_back(0);
  wanted.push_back(0);
  EXPECT_EQ(Bytes(block, block + kDigestBlockSize), wanted);
}

#endif

TEST(ImageDigestTest, AnyOtherLengthGivesAZeroBlock) {
  // One byte longer than the digested length, so that the largest length tried below still lies
  // within the buffer.
  const Bytes image = PatternBytes(kDigestedImageLength + 1);
  for (int32_t length : {kDigestedImageLength - 1, kDigestedImageLength + 1, 0}) {
    unsigned char block[kDigestBlockSize];
    // Filled with a non-zero value first, so that zeros afterwards must have been written by the
    // call.
    std::memset(block, 0xee, sizeof block);
    ComputeImageDigest(image.data(), length, block);
    EXPECT_EQ(Bytes(block, block + kDigestBlockSize), Bytes(kDigestBlockSize, 0)) << length;
  }
}

TEST(UpgradeImageTest, RequestIsHeaderLengthDigestAndImage) {
  const Bytes image = PatternBytes(kDigestedImageLength, 3);
  ScriptedPeer peer("127.0.4.70", kCommandPort, PeerScript{});
  EXPECT_EQ(UpgradeImage("127.0.4.70", image.data(), kDigestedImageLength), 0);
  const Bytes sent = peer.Finish();
  // 24 header bytes, 4 of length, 66 of digest block and 3641344 of image.
  ASSERT_EQ(sent.size(), 3641438u);
  Bytes header(24);
  EncodeRequestHeader({kCmdUpgradeImage, 0, 0}, header.data());
  EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 24), header);
  // 3641344 is 0x379000, sent low byte first.
  EXPECT_EQ(Bytes(sent.begin() + 24, sent.begin() + 28), (Bytes{0x00, 0x90, 0x37, 0x00}));
  unsigned char block[kDigestBlockSize];
  ComputeImageDigest(image.data(), kDigestedImageLength, block);
  EXPECT_EQ(Bytes(sent.begin() + 28, sent.begin() + 94), Bytes(block, block + kDigestBlockSize));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), sent.begin() + 94));
}

TEST(UpgradeImageTest, EmptyImageGoesOutAsHeaderZeroLengthAndZeroBlock) {
  ScriptedPeer peer("127.0.4.71", kCommandPort, PeerScript{});
  EXPECT_EQ(UpgradeImage("127.0.4.71", nullptr, 0), 0);
  const Bytes sent = peer.Finish();
  ASSERT_EQ(sent.size(), 94u);
  // 4 zero length bytes and the 66 zero bytes of the block; with length 0 the null image pointer
  // is accepted.
  EXPECT_EQ(Bytes(sent.begin() + 24, sent.end()), Bytes(70, 0));
  EXPECT_EQ(UpgradeImage("127.0.4.72", nullptr, 0), -1);
}

TEST(UpgradeImageTest, StandInDeviceAcceptsTheDigest) {
  ScratchFolder root;
  devsim::DeviceSimulatorOptions options;
  options.listenAddress = "127.0.4.73";
  options.root = root.Root();
  std::vector<std::string> lines;
  // Keeps a reference to lines, which is declared before the device and so outlives it.
  options.log = [&lines](const std::string& line) { lines.push_back(line); };
  devsim::DeviceSimulator device(options);
  std::string error;
  ASSERT_TRUE(device.Start(&error)) << error;
  const Bytes image = PatternBytes(kDigestedImageLength, 5);
  EXPECT_EQ(UpgradeImage("127.0.4.73", image.data(), kDigestedImageLength), 0);
  ASSERT_TRUE(device.WaitForRequests(1, 5000));
  // Stopped before lines is read, so that the simulator is no longer logging to it.
  device.Stop();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("digest ok"), std::string::npos) << lines[0];
  EXPECT_EQ(testing::ReadFile(root.Root() / std::string(devsim::kImageFile)), image);
}

}  // namespace
}  // namespace moravel
