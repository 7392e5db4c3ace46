// What the host file service's codes show, and the progress texts made from
// the link's numbers: the texts technicians know, to the letter.
#include "moravel/app/workflows/link_messages.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>

#include "moravel/app/workflows/messages.h"

namespace moravel {
namespace {

using Kind = MessageKind;
using Shown = std::optional<ShownMessage>;

TEST(LinkMessagesTest, EveryGetFileCodeShowsItsMessage) {
  // An empty optional means that the code shows nothing, as for a cancelled download. A failed
  // local write shares the text of a failed receive, so the technician can't tell the two apart by
  // the message.
  const struct {
    GetFileResult code;
    Shown shown;
  } cases[] = {
      {kGetFileOk, ShownMessage{u"下载成功!", Kind::kSuccess}},
      {kGetFileNoConnection, ShownMessage{u"连接终端失败!", Kind::kNoConnection}},
      {kGetFileCannotCreate, ShownMessage{u"无法创建该文件!", Kind::kFailure}},
      {kGetFileSendFailed, ShownMessage{u"发送失败!", Kind::kFailure}},
      {kGetFileReceiveFailed, ShownMessage{u"接收失败!", Kind::kFailure}},
      {kGetFileWriteFailed, ShownMessage{u"接收失败!", Kind::kFailure}},
      {kGetFileReplyTimedOut, ShownMessage{u"回复超时", Kind::kNoReply}},
      {kGetFileTooSlow, ShownMessage{u"传输过慢", Kind::kFailure}},
      {kGetFileCancelled, std::nullopt},
  };
  // Compares the whole optional, so both the text and the kind have to match; the kind separates a
  // missing connection or reply from other failures.
  for (const auto& c : cases) EXPECT_EQ(GetFileMessage(c.code), c.shown) << "code " << c.code;
}

TEST(LinkMessagesTest, EveryPutFileCodeShowsItsMessage) {
  // Only the open failure puts this path into its text, which also ends in a line break. The other
  // codes ignore the path.
  const std::u16string path = u"/srv/work/update.rar";
  const struct {
    int code;
    Shown shown;
  } cases[] = {
      {kPutFileOk, ShownMessage{u"发送成功!", Kind::kSuccess}},
      {kPutFileCannotOpen, ShownMessage{u"打开/srv/work/update.rar失败\n", Kind::kFailure}},
      {kPutFileNoConnection, ShownMessage{u"连接终端失败!", Kind::kNoConnection}},
      {kPutFileFirstReadFailed, ShownMessage{u"read file error", Kind::kFailure}},
      {kPutFileNoBuffer, std::nullopt},
      {kPutFileStoppedEarly, ShownMessage{u"发送失败!", Kind::kFailure}},
      {kPutFileCancelled, std::nullopt},
      {kPutFileTooSlow, ShownMessage{u"传输过慢", Kind::kFailure}},
  };
  for (const auto& c : cases) EXPECT_EQ(PutFileMessage(c.code, path), c.shown) << "code " << c.code;
}

TEST(LinkMessagesTest, EveryRestartHostCodeShowsItsMessage) {
  // The extra parentheses are needed because the preprocessor would otherwise split the macro's
  // argument at the comma inside the braces.
  EXPECT_EQ(RestartHostMessage(0), (ShownMessage{u"重启成功", Kind::kSuccess}));
  EXPECT_EQ(RestartHostMessage(-1), (ShownMessage{u"连接设备失败", Kind::kNoConnection}));
  EXPECT_EQ(RestartHostMessage(-2), (ShownMessage{u"发送失败", Kind::kFailure}));
  EXPECT_EQ(RestartHostMessage(kExchangeCancelled), std::nullopt);
}

// An upload's share is truncated, never rounded up to a 100% not yet sent;
// a download counts bytes.
TEST(ProgressTextTest, SendingShowsTheTruncatedShareReceivingTheBytes) {
  using Direction = TransferProgress::Direction;
  // Sending 1024 of 2049 bytes is 49.97 percent and shows 49%; 294912 of 294922 is above 99.99 and
  // still shows 99%. A total of 0 must give 0% instead of a division by zero. The row with
  // 4294967295 bytes needs 64-bit arithmetic, as the length times 100 no longer fits in 32 bits.
  // Receiving ignores the total, so 1024 of 2500 shows just 1024.
  const struct {
    TransferProgress progress;
    std::u16string_view text;
  } cases[] = {
      {{Direction::kSending, 1024, 2049}, u"Process:49%"},
      {{Direction::kSending, 2048, 2049}, u"Process:99%"},
      {{Direction::kSending, 294912, 294922}, u"Process:99%"},
      {{Direction::kSending, 2049, 2049}, u"Process:100%"},
      {{Direction::kSending, 0, 764}, u"Process:0%"},
      {{Direction::kSending, 0, 0}, u"Process:0%"},
      {{Direction::kSending, 4294967295LL, 4294967295LL}, u"Process:100%"},
      {{Direction::kReceiving, 1024, 2500}, u"File len:1024"},
      {{Direction::kReceiving, 2500, 2500}, u"File len:2500"},
  };
  // The rows carry no name, so the index identifies the failing one, counted from 0.
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(msg::ProgressText(cases[i].progress), cases[i].text) << "case " << i;
  }
}

}  // namespace
}  // namespace moravel
