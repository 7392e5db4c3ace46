#include "moravel/presenter/main_feedback.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "moravel/app/workflows/messages.h"

namespace moravel {
namespace {

TEST(MainFeedbackTest, SuccessesGetTheInformationIconFailuresTheWarning) {
  const std::u16string malformed = msg::IpMalformed(u"127.1");
  const struct {
    std::u16string_view text;
    MessageIcon asked, shown;
  } cases[] = {
      {msg::kSetOk, MessageIcon::kWarning, MessageIcon::kInformation},
      {msg::kExtensionConfigOk, MessageIcon::kWarning, MessageIcon::kInformation},
      {msg::kLinkDownloadOk, MessageIcon::kWarning, MessageIcon::kInformation},
      {u"选择的目录为 /home/tech/site", MessageIcon::kWarning, MessageIcon::kInformation},
      {msg::kConnectFailed, MessageIcon::kWarning, MessageIcon::kWarning},
      {malformed, MessageIcon::kWarning, MessageIcon::kWarning},
      {msg::kUpgradeFailed, MessageIcon::kWarning, MessageIcon::kWarning},
      {u"已取消：未发送完", MessageIcon::kWarning, MessageIcon::kWarning},
      // A box that asked for its own icon keeps it.
      {u"内存不足", MessageIcon::kStop, MessageIcon::kStop},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(ResultIcon(cases[i].text, cases[i].asked), cases[i].shown) << "case " << i;
  }
}

TEST(MainFeedbackTest, AfterCancelOnlyTheDevicesStateIsShown) {
  EXPECT_TRUE(ShownAfterCancel(u"已取消：设备已收到完整文件"));
  EXPECT_TRUE(ShownAfterCancel(u"已取消：未发送完"));
  EXPECT_FALSE(ShownAfterCancel(msg::kUpgradeFailed));
  EXPECT_FALSE(ShownAfterCancel(msg::kConnectFailed));
  EXPECT_FALSE(ShownAfterCancel(u""));
}

TEST(MainFeedbackTest, ProgressBarFollowsTheProgressText) {
  using Kind = ProgressBarView::Kind;
  const struct {
    std::u16string_view text;
    Kind kind;
    int percent;
  } cases[] = {
      {u"Process:0%", Kind::kPercent, 0},
      {u"Process:57%", Kind::kPercent, 57},
      {u"Process:100%", Kind::kPercent, 100},
      {u"Process:130%", Kind::kPercent, 100},
      {u"Process:-2%", Kind::kPercent, 0},
      {u"File len:1024", Kind::kBusy, 0},
      {kProgressAtJobStart, Kind::kHidden, 0},
      {u"Process:%", Kind::kHidden, 0},
      {u"Process:5x%", Kind::kHidden, 0},
      {u"Process:57", Kind::kHidden, 0},
      {u"速度 3.9 MB/s", Kind::kHidden, 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const ProgressBarView view = ProgressBarFor(cases[i].text);
    EXPECT_EQ(view.kind, cases[i].kind) << "case " << i;
    EXPECT_EQ(view.percent, cases[i].percent) << "case " << i;
  }
}

}  // namespace
}  // namespace moravel
