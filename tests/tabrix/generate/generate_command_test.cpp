/*
 * Drives GenerateConfiguration through its outcomes with a fake engine and a recording prompter. A
 * run turns back an empty or faulty table before writing, then writes test.xml, runs the engine on
 * it, lets go of the folder lock and shows a box with the result. The tests observe these steps
 * from outside, through the files in a scratch folder, the engine's run count and the recorded
 * messages. The lock tests add a second holder, parallel runs, a probe from inside the message box
 * and leftovers of earlier runs.
 */
#include "tabrix/generate/generate_command.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "common/platform/file_lock.h"

#include "tests/tabrix/generate/test_support.h"

namespace tabrix {
namespace {

using testing::MakeTable;
using testing::ReadBytes;
using testing::RecordingPrompter;
using testing::RowText;
using test_support::ScratchFolder;

// Stands in for GenerateConfigTable: counts its runs, remembers whether
// test.xml was there when it ran, and answers as told.
struct FakeEngine {
  // The command takes 1 as success; the tests use 0 for failure.
  int verdict = 1;
  int runs = 0;
  // Overwritten on each run, so it tells about the latest one.
  bool sawDocument = false;
  std::function<int()> Callable() {
    // The lambda holds a pointer to this object, so copies of the std::function still count in the
    // same place, and the FakeEngine has to outlive them all.
    return [this] {
      ++runs;
      sawDocument = std::filesystem::exists("test.xml");
      return verdict;
    };
  }
};

// Makes a row that passes the row check, distinct for each i: Device(2) has number 1000000002 and
// address 192.168.1.12. Since the last octet is 10 + i, i must not exceed 245.
RowText Device(int i, std::string gateway = "192.168.1.1") {
  return {std::to_string(1000000000 + i), "", "192.168.1." + std::to_string(10 + i), "255.255.255.0",
          std::move(gateway)};
}

TEST(GenerateCommandTest, EmptyTableDoesNothing) {
  ScratchFolder folder(ScratchFolder::Enter::kYes);
  FakeEngine engine;
  RecordingPrompter prompter;
  NetItemList segments;
  EXPECT_EQ(GenerateConfiguration(DeviceTable(), segments, true, prompter, engine.Callable()).outcome,
            GenerateOutcome::kEmptyTable);
  EXPECT_TRUE(prompter.messages.empty());
  EXPECT_EQ(engine.runs, 0);
  // Not even the lock file is there, though other runs leave it in the folder, so an empty table
  // ends the command before it takes the lock.
  EXPECT_TRUE(folder.List().empty());
}

TEST(GenerateCommandTest, OnlyFirstFaultIsShownAndOldDocumentStays) {
  ScratchFolder folder(ScratchFolder::Enter::kYes);
  testing::WriteBytes("test.xml", "old");
  std::vector<RowText> rows;
  for (int i = 1; i <= 9; ++i) rows.push_back(Device(i));
  // The second row gets a bad first digit, and the ninth repeats the address of the fifth,
  // 192.168.1.15. Both are faults, but the box may name only the upper one.
  rows[1].number = "7000000002";
  rows[8].ip = rows[4].ip;
  FakeEngine engine;
  RecordingPrompter prompter;
  NetItemList segments;
  EXPECT_EQ(GenerateConfiguration(MakeTable(rows), segments, true, prompter, engine.Callable()).outcome,
            GenerateOutcome::kRowFault);
  ASSERT_EQ(prompter.messages.size(), 1u);
  // The message counts rows from 1, so index 1 is shown as row 2.
  EXPECT_EQ(ToUtf8(prompter.messages[0].text), "出错行2:编号第一位出错");
  EXPECT_EQ(prompter.messages[0].title, u"错误提示！");
  EXPECT_EQ(engine.runs, 0);
  EXPECT_EQ(ReadBytes("test.xml"), "old");
}

TEST(GenerateCommandTest, EngineFailureShowsTheBoxAfterRunningOnTheNewDocument) {
  ScratchFolder folder(ScratchFolder::Enter::kYes);
  FakeEngine engine;
  engine.verdict = 0;  // what the engine answers for two gateways in one network
  RecordingPrompter prompter;
  NetItemList segments;
  EXPECT_EQ(GenerateConfiguration(MakeTable({Device(1), Device(2, "192.168.1.254")}), segments, true,
                                  prompter, engine.Callable()).outcome,
            GenerateOutcome::kEngineFailed);
  EXPECT_EQ(engine.runs, 1);
  EXPECT_TRUE(engine.sawDocument);
  // The gateway is part of what tells segments apart: one network with two gateways gives two
  // entries.
  EXPECT_EQ(segments.Size(), 2);
  ASSERT_EQ(prompter.messages.size(), 1u);
  EXPECT_EQ(ToUtf8(prompter.messages[0].text), "生成失败！请检查IP，MASK，Gateway配置是否合理！");
  EXPECT_EQ(prompter.messages[0].icon, MessageIcon::kStop);
  // A refused document is not taken back; it stays in the folder after the engine's failure.
  EXPECT_TRUE(std::filesystem::exists("test.xml"));
}

TEST(GenerateCommandTest, SuccessShowsPlainBoxAfterWritingDocument) {
  ScratchFolder folder(ScratchFolder::Enter::kYes);
  FakeEngine engine;
  RecordingPrompter prompter;
  NetItemList segments;
  EXPECT_EQ(GenerateConfiguration(MakeTable({Device(1), Device(2)}), segments, false, prompter,
                                  engine.Callable()).outcome,
            GenerateOutcome::kSuccess);
  EXPECT_TRUE(engine.sawDocument);
  ASSERT_EQ(prompter.messages.size(), 1u);
  EXPECT_EQ(ToUtf8(prompter.messages[0].text), "success！");
  EXPECT_EQ(ToUtf8(prompter.messages[0].title), "提示！");
  EXPECT_EQ(prompter.messages[0].icon, MessageIcon::kNone);
  EXPECT_FALSE(prompter.messages[0].hasOwner);
  const std::string document = ReadBytes("test.xml");
  // The document is UTF-16LE on disk, so the searched text must be converted to the same bytes
  // first.
  EXPECT_NE(document.find(testing::Utf16LeBytes("<NAMECHAIN>FALSE</NAMECHAIN>")), std::string::npos);
}

TEST(GenerateCommandTest, WriterFailureDoesNotRunTheEngineAndNamesTheFileAndReason) {
  ScratchFolder folder(ScratchFolder::Enter::kYes);
  // A folder where test.xml should be: the rename over it fails.
  std::filesystem::create_directory("test.xml");
  // With an entry inside, the folder cannot be cleared away by a plain remove either, so test.xml
  // stays blocked.
  std::filesystem::create_directory("test.xml/keep");
  FakeEngine engine;
  RecordingPrompter prompter;
  NetItemList segments;
  const GenerateResult result =
      GenerateConfiguration(MakeTable({Device(1)}), segments, true, prompter, engine.Callable());
  EXPECT_EQ(result.outcome, GenerateOutcome::kWriteFailed);
  // The command reports the full path, whereas the writer called directly repeats the path it was
  // given.
  EXPECT_EQ(result.failure, (std::filesystem::current_path() / "test.xml").string() + ": Is a directory");
  EXPECT_EQ(engine.runs, 0);
  ASSERT_EQ(prompter.messages.size(), 1u);
  EXPECT_EQ(ToUtf8(prompter.messages[0].text), "打开配置表test.xml文件失败！");
  // The lock file outlives the run, but the temporary that could not be renamed must be gone.
  EXPECT_EQ(folder.List(), (std::vector<std::string>{kGenerateLockName, "test.xml"}));
}

// The engine's own account of a failure (a plan it could not write) travels
// beside the specified box, which stays as it is.
TEST(GenerateCommandTest, EngineFailureReasonTravelsBesideTheBox) {
  ScratchFolder folder(ScratchFolder::Enter::kYes);
  RecordingPrompter prompter;
  NetItemList segments;
  const GenerateResult result = GenerateConfiguration(
      MakeTable({Device(1)}), segments, true, prompter,
      std::function<EngineVerdict()>([] { return EngineVerdict{0, "/w/tabrix.txt: No space left on device"}; }));
  EXPECT_EQ(result.outcome, GenerateOutcome::kEngineFailed);
  EXPECT_EQ(result.failure, "/w/tabrix.txt: No space left on device");
  ASSERT_EQ(prompter.messages.size(), 1u);
  EXPECT_EQ(ToUtf8(prompter.messages[0].text), "生成失败！请检查IP，MASK，Gateway配置是否合理！");
}

// A caller that hands its table over (the command line) gets it freed before
// the engine runs, yet loses nothing the run reports from it: the document
// is written from it and the network faults are found in it first.
TEST(GenerateCommandTest, HandedOverTableIsFreedBeforeTheEngineRuns) {
  ScratchFolder folder(ScratchFolder::Enter::kYes);
  DeviceTable table = MakeTable({Device(1), Device(2, "192.168.1.254")});
  // Starts at -1 so that an engine that never ran is not mistaken for one that saw an empty table.
  int rowsWhileEngineRan = -1;
  bool sawDocument = false;
  RecordingPrompter prompter;
  NetItemList segments;
  const GenerateResult result = GenerateConfiguration(
      std::move(table), segments, true, prompter, std::function<EngineVerdict()>([&] {
        // Reads the caller's table through the reference capture while the command is still
        // running. Zero rows here means that the contents were already released, not merely that
        // they will be on return.
        rowsWhileEngineRan = table.RowCount();
        sawDocument = std::filesystem::exists("test.xml");
        return EngineVerdict{0, {}};
      }));
  EXPECT_EQ(result.outcome, GenerateOutcome::kEngineFailed);
  EXPECT_EQ(rowsWhileEngineRan, 0);
  EXPECT_TRUE(sawDocument);
  ASSERT_EQ(result.networkFaults.size(), 1u);
  // Rows in a fault count from 0. Both are listed, although the table was empty by the time the
  // engine failed.
  EXPECT_EQ(result.networkFaults[0].rows, (std::vector<int>{0, 1}));
  std::string secondNumber;  // as the document holds it, UTF-16LE
  // The characters are appended as a list because a string literal would be cut at its zero byte.
  for (const char c : std::string("1000000002")) secondNumber += {c, '\0'};
  EXPECT_NE(ReadBytes("test.xml").find(secondNumber), std::string::npos);
}

TEST(GenerateLockTest, BusyFolderIsReportedAndNothingIsWrittenOrRun) {
  ScratchFolder folder(ScratchFolder::Enter::kYes);
  testing::WriteBytes("test.xml", "old");
  common::FileLock other;
  // The holder and the command share one process here, so the lock has to work between two
  // FileLock objects and not just between processes.
  ASSERT_EQ(other.Lock(kGenerateLockName, std::chrono::milliseconds(0)), common::LockStatus::kLocked);
  FakeEngine engine;
  RecordingPrompter prompter;
  NetItemList segments;
  // The lock is never released during this call, so the short wait of 50 ms must run out and end
  // in kFolderBusy.
  const GenerateResult result = GenerateConfiguration(MakeTable({Device(1)}), segments, true, prompter,
                                                      engine.Callable(), std::chrono::milliseconds(50));
  EXPECT_EQ(result.outcome, GenerateOutcome::kFolderBusy);
  EXPECT_NE(result.failure.find(kGenerateLockName), std::string::npos) << result.failure;
  EXPECT_EQ(engine.runs, 0);
  EXPECT_EQ(ReadBytes("test.xml"), "old");
  ASSERT_EQ(prompter.messages.size(), 1u);
  EXPECT_EQ(prompter.messages[0].text, kFolderBusyText);

  // Free again once the holder lets go.
  other.Unlock();
  EXPECT_EQ(GenerateConfiguration(MakeTable({Device(1)}), segments, true, prompter, engine.Callable(),
                                  std::chrono::milliseconds(50))
                .outcome,
            GenerateOutcome::kSuccess);
}

// Two runs in one folder: the second waits for the first to finish its
// engine run, so the folder never holds one run's document beside the
// other's plan.
TEST(GenerateLockTest, RunsInOneFolderTakeTurns) {
  ScratchFolder folder(ScratchFolder::Enter::kYes);
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  auto engine = [&] {
    // A count above 1 means that another run is inside its engine at this moment. The flag is only
    // ever set, so a single overlap is remembered to the end.
    if (++inside > 1) overlapped = true;
    // Holds the engine long enough for a run without the lock to walk in. Three turns take about
    // 90 ms, well within the 5 seconds each run is ready to wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    --inside;
    return 1;
  };
  std::vector<std::thread> runs;
  std::atomic<int> successes{0};
  for (int i = 0; i < 3; ++i) {
    // The loop variable is copied, since it changes while the thread starts. Prompter and segments
    // belong to each thread, which leaves the folder as the thing the runs compete for.
    runs.emplace_back([&, i] {
      RecordingPrompter prompter;
      NetItemList segments;
      if (GenerateConfiguration(MakeTable({Device(i + 1)}), segments, true, prompter,
                                std::function<int()>(engine), std::chrono::seconds(5))
              .outcome == GenerateOutcome::kSuccess)
        ++successes;
    });
  }
  // The threads use locals of this test by reference, so they must all have ended before the
  // results are read and the locals go away.
  for (std::thread& run : runs) run.join();
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(successes, 3);
}

// The window's result box waits for the user: the folder must not stay
// locked meanwhile.
TEST(GenerateLockTest, FolderIsFreeWhileTheResultBoxIsUp) {
  struct ProbingPrompter : RecordingPrompter {
    // Stays false if no box is shown, so a missing box fails the test too.
    bool freeDuringBox = false;
    void ShowMessage(const std::u16string& text, const std::u16string& title, MessageIcon icon,
                     bool hasOwner) override {
      common::FileLock probe;
      // With no waiting time, the probe succeeds only if the command has already let go of the
      // lock when it calls the prompter.
      freeDuringBox = probe.Lock(kGenerateLockName, std::chrono::milliseconds(0)) == common::LockStatus::kLocked;
      RecordingPrompter::ShowMessage(text, title, icon, hasOwner);
    }
  };
  // Success and failure show different boxes, and the lock has to be free for both. Each verdict
  // gets its own folder and prompter.
  for (const int verdict : {1, 0}) {
    ScratchFolder folder(ScratchFolder::Enter::kYes);
    FakeEngine engine;
    engine.verdict = verdict;
    ProbingPrompter prompter;
    NetItemList segments;
    GenerateConfiguration(MakeTable({Device(1)}), segments, true, prompter, engine.Callable());
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.freeDuringBox) << "verdict " << verdict;
  }
}

TEST(GenerateLockTest, StaleTemporariesOfOursGoAtTheStart) {
  ScratchFolder folder(ScratchFolder::Enter::kYes);
  testing::WriteBytes(".test.xml.~tmp-AbC123", "left by a killed run");
  testing::WriteBytes(".tabrix.txt.~tmp-XyZ789", "being written right now");
  testing::WriteBytes("notes.txt", "the user's");
  // The first entry, the access time, is left alone by UTIME_OMIT; the second sets the
  // modification time one hour back.
  const timespec old[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, ".test.xml.~tmp-AbC123", old, 0), 0);
  ASSERT_EQ(::utimensat(AT_FDCWD, "notes.txt", old, 0), 0);
  FakeEngine engine;
  RecordingPrompter prompter;
  NetItemList segments;
  ASSERT_EQ(GenerateConfiguration(MakeTable({Device(1)}), segments, true, prompter, engine.Callable()).outcome,
            GenerateOutcome::kSuccess);
  // Only the file that has both a temporary's name and an old time is gone. The fresh temporary
  // may belong to a run in progress, and notes.txt is old but does not carry such a name.
  EXPECT_EQ(folder.List(),
            (std::vector<std::string>{kGenerateLockName, ".tabrix.txt.~tmp-XyZ789", "notes.txt", "test.xml"}));
}

}  // namespace
}  // namespace tabrix
