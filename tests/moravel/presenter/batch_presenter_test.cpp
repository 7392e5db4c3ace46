// The batch front ends' rules without a window: what a run asks and
// refuses, where read-backs go, which controls take input, the list box's
// text, and a batch's lifetime from Begin to End (on loopback addresses
// where nothing listens, so every device fails at once).
#include "moravel/presenter/batch_presenter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "moravel/link/utf8_text.h"
#include "tests/support/loopback.h"
#include "tests/support/scratch_folder.h"

namespace moravel {
namespace {

using batch::DeviceResult;
using batch::Outcome;

// Hands back a reference to the job FindJob returned, not a copy, so the tests can store its
// address in a form or in job choices.
const Job& JobNamed(const char* name) {
  const Job* job = FindJob(name);
  EXPECT_NE(job, nullptr) << name;
  return *job;
}

// Answers from fields and records what was shown and asked.
class RecordingPrompts : public BatchPrompts {
 public:
  // No is the default: a test that wants a plan past the question has to say so.
  bool answerYes = false;
  // Left empty, this acts as a picker the user cancelled.
  std::u16string pngFile;
  std::vector<std::u16string> messages, questions, pngPickerStarts;

  void ShowMessage(const std::u16string& text, const std::u16string& title, MessageIcon) override {
    // Title and text are joined with a bar, so a single comparison covers both.
    messages.push_back(title + u"|" + text);
  }
  bool AskYesNo(const std::u16string& text, const std::u16string& title) override {
    questions.push_back(title + u"|" + text);
    return answerYes;
  }
  std::u16string PickListFile(const std::u16string&) override { return {}; }
  std::u16string PickReportFile(const std::u16string&) override { return {}; }
  std::u16string PickPngFile(const std::u16string& startIn) override {
    // Keeps the folder the picker was asked to open in, which also shows whether it was opened at
    // all.
    pngPickerStarts.push_back(startIn);
    return pngFile;
  }
};

// Fills in just the row number, counted from 1, and the address text; the numeric address keeps
// its default, as the question only has to show the text.
std::vector<batch::Device> Devices(std::initializer_list<const char16_t*> ips) {
  std::vector<batch::Device> devices;
  for (const char16_t* ip : ips) {
    batch::Device device;
    device.row = static_cast<int>(devices.size()) + 1;
    device.ip = ip;
    devices.push_back(device);
  }
  return devices;
}

TEST(BatchPresenterTest, TheQuestionBeforeABatchNamesWhatItChanges) {
  const std::vector<batch::Device> devices = Devices({u"10.0.0.1", u"10.0.0.2", u"10.0.0.3"});
  const struct {
    const char* job;
    std::vector<size_t> toRun;
    BatchQuestion::Kind kind;
    std::u16string text;
  } cases[] = {
      {"reset", {0, 1, 2}, BatchQuestion::Kind::kReset, u"确定要复位这3台设备吗?"},
      // A retry names the first and last device it runs, not the list's.
      {"restart", {1, 2}, BatchQuestion::Kind::kChange,
       u"确定要对这2台设备执行“分机重启”吗?\n第一台: 10.0.0.2\n最后一台: 10.0.0.3"},
      {"version", {0, 1, 2}, BatchQuestion::Kind::kNone, u""},
      {"reset", {}, BatchQuestion::Kind::kNone, u""},
  };
  for (const auto& c : cases) {
    // The kind depends on the job and on what is to run: even a reset, which otherwise has a
    // question of its own, asks nothing when no device is left to run.
    const BatchQuestion question = StartQuestion(JobNamed(c.job), devices, c.toRun);
    EXPECT_EQ(question.kind, c.kind) << c.job;
    EXPECT_EQ(question.text, c.text) << c.job;
  }
}

TEST(BatchPresenterTest, ReadBacksGoUnderTheWorkingFolderElseTheFrontEndsOwn) {
  const struct {
    const char* name;
    BatchFolders folders;
    // Kept apart from the root because an empty root does not tell whether a working folder was
    // given: an empty text counts as none for the window but as given for the console, which
    // passes nullopt for none.
    bool haveWorking;
    std::u16string readBackRoot;
  } cases[] = {
      {"window, working folder", BatchFolders::ForWindow(u"/site", u"/opt/m/", u"/run"), true, u"/site"},
      {"window, program folder", BatchFolders::ForWindow(u"", u"/opt/m/", u"/run"), false, u"/opt/m/"},
      {"window, running program", BatchFolders::ForWindow(u"", u"", u"/run"), false, u"/run"},
      {"console, --workdir", BatchFolders::ForConsole(u"/w", u"/cwd"), true, u"/w"},
      // --workdir "" is still a working folder given: the jobs' rules say so.
      {"console, empty --workdir", BatchFolders::ForConsole(u"", u"/cwd"), true, u""},
      {"console, current folder", BatchFolders::ForConsole(std::nullopt, u"/cwd"), false, u"/cwd"},
  };
  for (const auto& c : cases) {
    // Goes through BatchJobSettings and not through the folders alone, so it also covers that the
    // choice of root reaches the settings a job runs with.
    BatchJobChoices choices;
    choices.job = &JobNamed("download-host");
    choices.folders = c.folders;
    const batch::WorkflowJobSettings settings = BatchJobSettings(choices);
    EXPECT_EQ(settings.haveWorkingFolder, c.haveWorking) << c.name;
    EXPECT_EQ(settings.readBackRoot, c.readBackRoot) << c.name;
  }
  // The program folder handed to the jobs stays as given (empty: theirs).
  EXPECT_EQ(BatchFolders::ForWindow(u"", u"", u"/run").program, u"");
}

TEST(BatchPresenterTest, OnlyTheRingAndLogoJobsTakeTheirArgument) {
  const struct {
    const char* job;
    bool takes;
    bool picker;
    std::u16string initial;
  } cases[] = {
      {"ring", true, false, u"3"},
      {"logo-48", true, true, u""},
      {"set-number", false, false, u""},  // each device's number comes from the list
      {"version", false, false, u""},
  };
  for (const auto& c : cases) {
    const Job& job = JobNamed(c.job);
    // The rule is checked in three places that have to agree: TakesArgument, the field the window
    // shows, and the settings handed to the job. If they differed, a user could type text that is
    // dropped, or run with text that cannot be seen.
    EXPECT_EQ(TakesArgument(job), c.takes) << c.job;
    const ArgumentField field = ArgumentFieldFor(&job);
    EXPECT_EQ(field.editable, c.takes) << c.job;
    EXPECT_EQ(field.picturePicker, c.picker) << c.job;
    EXPECT_EQ(field.text, c.initial) << c.job;
    BatchJobChoices choices;
    choices.job = &job;
    // The same stale text is offered to each job; for those that take no argument, the settings
    // must come out with an empty one.
    choices.argument = u"left over in the box";
    EXPECT_EQ(BatchJobSettings(choices).argument, c.takes ? choices.argument : u"") << c.job;
  }
  // With no job chosen there is nothing to type for, and the null pointer is accepted.
  EXPECT_FALSE(ArgumentFieldFor(nullptr).editable);
}

TEST(BatchPresenterTest, JobsThatShareACaptionAreToldApartByTheirArea) {
  EXPECT_NE(BatchJobCaption(JobNamed("upload-host")), BatchJobCaption(JobNamed("upload-host-flash")));
  // Finding the text at position 0 is a starts-with test: the caption opens with the job's name
  // and a dash, and what follows is left open.
  EXPECT_EQ(BatchJobCaption(JobNamed("version")).rfind(u"读取版本号 — ", 0), 0u);
}

TEST(BatchPresenterTest, TheListBoxIsReadWithoutItsBlanksAndARefusalKeepsTheLoadedList) {
  BatchPresenter presenter;
  std::u16string message;
  // U+3000 is the full-width blank that Chinese input methods type; it has to count as a blank
  // just like a space or a tab.
  for (const std::u16string blank : {u"", u"  \t", u"\u3000"}) {
    EXPECT_FALSE(presenter.LoadBoxList(blank, message));
    EXPECT_EQ(message, kNoListMessage);
  }
  ASSERT_TRUE(presenter.LoadBoxList(u"\u3000 10.0.0.1-3\t", message)) << ToUtf8(message);
  EXPECT_EQ(presenter.List().devices.size(), 3u);
  // Compares without the blanks at the ends, so the box still counts as loaded although it was
  // loaded with other blanks around the same text.
  EXPECT_TRUE(presenter.BoxIsLoaded(u" 10.0.0.1-3 "));
  EXPECT_FALSE(presenter.BoxIsLoaded(u"10.0.0.1-4"));

  // 300 is beyond the 255 an octet can hold. The refusal names the bad text and must leave both
  // things from the last good load in place: the three devices and the box text they came from.
  EXPECT_FALSE(presenter.LoadBoxList(u"300.1.2.3", message));
  EXPECT_NE(message.find(u"300.1.2.3"), std::u16string::npos) << ToUtf8(message);
  EXPECT_EQ(presenter.List().devices.size(), 3u);
  EXPECT_TRUE(presenter.BoxIsLoaded(u"10.0.0.1-3"));
}

TEST(BatchPresenterTest, ARunIsRefusedPickedForOrDeclinedBeforeAnythingStarts) {
  BatchPresenter presenter;
  presenter.SetFolders(BatchFolders::ForWindow(u"/site", u"", u"/run"));
  std::u16string message;
  ASSERT_TRUE(presenter.LoadBoxList(u"10.0.0.1-2", message));
  // The form is taken by reference because planning writes to it: a picture chosen in the picker
  // comes back in form.argument. The two default results match the two devices loaded above.
  const auto plan = [&](const char* job, RecordingPrompts& prompts, BatchForm& form) {
    form.job = &JobNamed(job);
    return presenter.PlanRun(form, presenter.AllRows(), std::vector<DeviceResult>(2), prompts);
  };

  {
    SCOPED_TRACE("set-number over typed addresses");
    RecordingPrompts prompts;
    BatchForm form;
    // Answers Yes in advance, so a missing plan can only come from the refusal itself and not from
    // a declined question.
    prompts.answerYes = true;
    EXPECT_FALSE(plan("set-number", prompts, form));
    EXPECT_EQ(prompts.messages, std::vector<std::u16string>({std::u16string(kBatchTitle) + u"|" +
                                                             kNeedsDeviceTableMessage}));
    EXPECT_TRUE(prompts.questions.empty());
  }
  {
    SCOPED_TRACE("logo without a picture, the picker cancelled");
    RecordingPrompts prompts;
    BatchForm form;
    prompts.answerYes = true;
    EXPECT_FALSE(plan("logo-48", prompts, form));
    // The picker opens in the working folder. Cancelling it ends the planning before the question,
    // which would otherwise ask about a job that has no picture.
    EXPECT_EQ(prompts.pngPickerStarts, std::vector<std::u16string>({u"/site"}));
    EXPECT_TRUE(prompts.questions.empty());
  }
  {
    SCOPED_TRACE("logo, a picture picked, the question answered No");
    RecordingPrompts prompts;
    BatchForm form;
    // answerYes stays false here: the picked path gets the planning past the picker, and the one
    // question then ends it.
    prompts.pngFile = u"/site/logo.png";
    EXPECT_FALSE(plan("logo-48", prompts, form));
    EXPECT_EQ(form.argument, u"/site/logo.png");  // the box shows it all the same
    EXPECT_EQ(prompts.questions.size(), 1u);
  }
  {
    SCOPED_TRACE("an upgrade, Yes");
    RecordingPrompts prompts;
    BatchForm form;
    prompts.answerYes = true;
    form.jobs = 3;
    form.replyWaitMs = 4000;
    form.waitBackTicked = true;
    form.waitBackMinutes = 7;
    const std::optional<BatchPlan> run = plan("upgrade-ext", prompts, form);
    ASSERT_TRUE(run);
    EXPECT_EQ(prompts.questions.size(), 1u);
    // What the form holds has to arrive in the plan: the number of jobs in its options, the reply
    // wait and the wait-back minutes in its settings, along with the folder set on the presenter.
    EXPECT_EQ(run->toRun, std::vector<size_t>({0, 1}));
    EXPECT_EQ(run->options.jobs, 3);
    EXPECT_EQ(run->settings.limits.replyTimeoutMs, 4000);
    ASSERT_TRUE(run->settings.waitBack);
    EXPECT_EQ(run->settings.waitBack->minutes, 7);
    EXPECT_EQ(run->settings.workingFolder, u"/site");
  }
}

// A batch over devices that refuse the connection: the controls while it
// runs and after, its time from the presenter's clock, and what a retry takes.
TEST(BatchPresenterTest, ABatchRunsToItsResultsAndLeavesItsFailuresForARetry) {
  // The presenter's clock reads this variable by reference, so time stands still until the test
  // moves it. It is declared before the presenter, which can therefore read it for its whole life.
  auto now = std::chrono::steady_clock::time_point{};
  BatchPresenter presenter([&] { return now; });
  const Job& version = JobNamed("version");
  const std::vector<std::string> ips = test_support::LoopbackAddresses(2);
  std::string error;
  ASSERT_TRUE(presenter.LoadList(ips[0] + "," + ips[1], error)) << error;
  // No figure at all before the first batch, which is not the same as a bar at zero.
  EXPECT_FALSE(presenter.Bar());
  const std::vector<DeviceResult> none(2);
  // The values go by position. Against this idle state, a running batch turns the first off and
  // the fifth on; after a batch with failures the first is on again and the sixth is on as well.
  EXPECT_EQ(presenter.Controls(&version, false, none),
            (BatchControls{true, false, false, false, false, false, true}));

  BatchJobChoices choices;
  choices.job = &version;
  presenter.Begin(BatchJobSettings(choices), presenter.AllRows(), none, {}, nullptr);
  ASSERT_TRUE(presenter.Running());
  // Replacing the list now would pull the devices out from under the rows being worked on, so the
  // call fails and the two devices stay.
  EXPECT_FALSE(presenter.LoadList("10.0.0.1", error));  // not under a running batch
  EXPECT_EQ(presenter.List().devices.size(), 2u);
  EXPECT_EQ(presenter.Controls(&version, false, none),
            (BatchControls{false, false, false, false, true, false, true}));
  // Moves the presenter's clock forward without any waiting, which is why the elapsed time can be
  // compared with exactly 12 seconds.
  now += std::chrono::seconds(12);
  EXPECT_DOUBLE_EQ(presenter.Progress().elapsedSeconds, 12.0);

  // The order matters: wait until the batch is finished, then call End, which hands over the
  // results and puts the presenter back to not running.
  presenter.WaitForEnd();
  EXPECT_TRUE(presenter.Finished());
  const std::vector<DeviceResult> results = presenter.End();
  EXPECT_FALSE(presenter.Running());
  ASSERT_EQ(results.size(), 2u);
  for (const DeviceResult& result : results) EXPECT_EQ(result.outcome, Outcome::kFailed);
  EXPECT_EQ(RowsNotOk(results), std::vector<size_t>({0, 1}));
  EXPECT_FALSE(AllOk(results));
  // The bar stays after End and counts devices dealt with, not successes: both failed, and it
  // still reads 2 of 2.
  EXPECT_EQ(presenter.Bar(), (BarFigure{2, 2}));
  EXPECT_EQ(presenter.Controls(&version, false, results),
            (BatchControls{true, false, false, false, false, true, true}));

  // A new list is a new start: no retry, an empty bar.
  ASSERT_TRUE(presenter.LoadList(ips[0], error)) << error;
  EXPECT_FALSE(presenter.HasRun());
  EXPECT_FALSE(presenter.Bar());
}

TEST(BatchPresenterTest, WaitBackControlsFollowTheJobAndTheTick) {
  BatchPresenter presenter;
  const std::vector<DeviceResult> none;
  const struct {
    const char* job;
    bool ticked;
    bool waitBack, minutes;
  } cases[] = {
      {"upgrade-ext", false, true, false},
      {"upgrade-ext", true, true, true},
      {"version", true, false, false},
  };
  // The minutes field needs both a job that can wait and the tick: for the version job a tick left
  // from an earlier choice turns on neither control.
  for (const auto& c : cases) {
    const BatchControls controls = presenter.Controls(&JobNamed(c.job), c.ticked, none);
    EXPECT_EQ(controls.waitBack, c.waitBack) << c.job << c.ticked;
    EXPECT_EQ(controls.waitBackMinutes, c.minutes) << c.job << c.ticked;
    EXPECT_FALSE(controls.exportReport);  // no list
  }
}

TEST(BatchPresenterTest, AReportOfAnotherKindIsRefusedAndNothingWritten) {
  test_support::ScratchFolder scratch;
  BatchPresenter presenter;
  std::string error;
  ASSERT_TRUE(presenter.LoadList("10.0.0.1", error)) << error;
  // One default result for the one device, so its line in the report reads not-run. An empty
  // return value means the report was saved.
  const std::vector<DeviceResult> results(1);
  EXPECT_EQ(presenter.ExportReport(scratch.Path("r.csv").u16string(), results), u"");
  EXPECT_NE(scratch.Read("r.csv").find(",10.0.0.1,not-run,"), std::string::npos);
  const std::u16string refused = presenter.ExportReport(scratch.Path("r.txt").u16string(), results);
  EXPECT_EQ(refused.rfind(kReportNotSavedPrefix, 0), 0u) << ToUtf8(refused);
  // The refusal has to come before the file is opened, or an empty r.txt would be left behind.
  EXPECT_FALSE(scratch.Exists("r.txt"));
}

TEST(BatchPresenterTest, TimeLeftIsThePaceSoFarAndUnknownBeforeTheFirstDevice) {
  const struct {
    size_t total, done;
    double elapsed;
    std::optional<double> left;
  } cases[] = {
      {10, 4, 20.0, 30.0},
      {10, 10, 20.0, 0.0},
      {10, 0, 20.0, std::nullopt},
      {10, 4, 0.0, std::nullopt},
  };
  // The time left is the average per device times the devices still to go: 4 done in 20 seconds is
  // 5 each, and 6 more make 30. All done gives a plain 0. With none done or no time passed there
  // is no pace to go by, so the result is empty and not 0, which would read as finished.
  for (const auto& c : cases) {
    batch::BatchCounts counts;
    counts.total = c.total;
    counts.done = c.done;
    EXPECT_EQ(SecondsLeft(counts, c.elapsed), c.left) << c.done << " in " << c.elapsed;
  }
}

}  // namespace
}  // namespace moravel
