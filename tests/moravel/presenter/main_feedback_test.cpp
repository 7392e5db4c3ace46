/*
 * Checks what the main window shows for a result and for a running transfer. Two functions choose
 * the icon of a message and whether it is still shown after a cancel. MainProgress turns each
 * report into a text and a bar, and JobStarted, JobEnded and Clear decide how much of the last
 * report stays.
 */
#include "moravel/presenter/main_feedback.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace moravel {
namespace {

TEST(MainFeedbackTest, SuccessesGetTheInformationIconEverythingElseTheWarning) {
  EXPECT_EQ(ResultIcon(MessageKind::kSuccess), MessageIcon::kInformation);
  // Lists the other kinds one by one, so a new kind has to be added here to be covered.
  for (MessageKind kind : {MessageKind::kFailure, MessageKind::kNoConnection, MessageKind::kNoReply,
                           MessageKind::kCancelState}) {
    EXPECT_EQ(ResultIcon(kind), MessageIcon::kWarning) << static_cast<int>(kind);
  }
}

// Even a success is held back after a cancel; the one kind let through is kCancelState.
TEST(MainFeedbackTest, AfterCancelOnlyTheDevicesStateIsShown) {
  EXPECT_TRUE(ShownAfterCancel(MessageKind::kCancelState));
  for (MessageKind kind : {MessageKind::kSuccess, MessageKind::kFailure, MessageKind::kNoConnection,
                           MessageKind::kNoReply}) {
    EXPECT_FALSE(ShownAfterCancel(kind)) << static_cast<int>(kind);
  }
}

using Direction = TransferProgress::Direction;
using Kind = ProgressBarView::Kind;

// Percentages are cut, not rounded: 1024 of 2049 is 49.97 and shows as 49. For 3000 of 2049 the
// text says 146 while the bar stops at 100.
TEST(MainProgressTest, TextAndBarFollowTheReports) {
  const struct {
    TransferProgress progress;
    std::u16string_view text;
    ProgressBarView bar;
  } cases[] = {
      {{Direction::kSending, 0, 764}, u"Process:0%", {Kind::kPercent, 0}},
      {{Direction::kSending, 1024, 2049}, u"Process:49%", {Kind::kPercent, 49}},
      {{Direction::kSending, 2049, 2049}, u"Process:100%", {Kind::kPercent, 100}},
      // More than the whole is still a full bar, never past its end.
      {{Direction::kSending, 3000, 2049}, u"Process:146%", {Kind::kPercent, 100}},
      // A download's text counts bytes only: the bar can just say it is busy.
      {{Direction::kReceiving, 1024, 2500}, u"File len:1024", {Kind::kBusy, 0}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // A new object for each case, so no text or bar is carried over from the case before.
    MainProgress progress;
    progress.Report(cases[i].progress);
    EXPECT_EQ(progress.Text(), cases[i].text) << "case " << i;
    EXPECT_EQ(progress.Bar(), cases[i].bar) << "case " << i;
  }
}

TEST(MainProgressTest, AJobStartsClearedAndEndsWithOnlyAPercentageStanding) {
  MainProgress progress;
  progress.Report({Direction::kSending, 2049, 2049});
  // Ending a job keeps both the text and a percentage bar; it is the next JobStarted that empties
  // them.
  progress.JobEnded();
  EXPECT_EQ(progress.Text(), u"Process:100%");
  EXPECT_EQ(progress.Bar(), (ProgressBarView{Kind::kPercent, 100}));

  // The last job's 100% is never taken for the new one's.
  progress.JobStarted();
  EXPECT_EQ(progress.Text(), u"");
  EXPECT_EQ(progress.Bar(), ProgressBarView{});

  // The same ending after a download keeps the byte count as text but resets the bar, because a
  // busy bar would go on suggesting work.
  progress.Report({Direction::kReceiving, 1024, 4000});
  progress.JobEnded();
  EXPECT_EQ(progress.Text(), u"File len:1024");
  EXPECT_EQ(progress.Bar(), ProgressBarView{}) << "a busy bar has nothing to say once work ends";

  // Clear empties the text and bar straight after a report, with no JobEnded in between, and drops
  // a percentage that JobEnded would have kept.
  progress.Report({Direction::kSending, 10, 20});
  progress.Clear();
  EXPECT_EQ(progress.Text(), u"");
  EXPECT_EQ(progress.Bar(), ProgressBarView{});
}

}  // namespace
}  // namespace moravel
