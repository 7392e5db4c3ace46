#include "tabrix/generate/generate_command.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/tabrix/generate/test_support.h"

namespace tabrix {
namespace {

using testing::MakeTable;
using testing::ReadBytes;
using testing::RecordingPrompter;
using testing::RowText;
using testing::ScratchFolder;

// Stands in for GenerateConfigTable: counts its runs, remembers whether
// test.xml was there when it ran, and answers as told.
struct FakeEngine {
  int verdict = 1;
  int runs = 0;
  bool sawDocument = false;
  std::function<int()> Callable() {
    return [this] {
      ++runs;
      sawDocument = std::filesystem::exists("test.xml");
      return verdict;
    };
  }
};

RowText Device(int i, std::string gateway = "192.168.1.1") {
  return {std::to_string(1000000000 + i), "", "192.168.1." + std::to_string(10 + i), "255.255.255.0",
          std::move(gateway)};
}

TEST(GenerateCommandTest, EmptyTableDoesNothing) {
  ScratchFolder folder;
  FakeEngine engine;
  RecordingPrompter prompter;
  NetItemList segments;
  EXPECT_EQ(GenerateConfiguration(DeviceTable(), segments, true, prompter, engine.Callable()).outcome,
            GenerateOutcome::kEmptyTable);
  EXPECT_TRUE(prompter.messages.empty());
  EXPECT_EQ(engine.runs, 0);
  EXPECT_TRUE(folder.Entries().empty());
}

TEST(GenerateCommandTest, OnlyFirstFaultIsShownAndOldDocumentStays) {
  ScratchFolder folder;
  testing::WriteBytes("test.xml", "old");
  std::vector<RowText> rows;
  for (int i = 1; i <= 9; ++i) rows.push_back(Device(i));
  rows[1].number = "7000000002";
  rows[8].ip = rows[4].ip;
  FakeEngine engine;
  RecordingPrompter prompter;
  NetItemList segments;
  EXPECT_EQ(GenerateConfiguration(MakeTable(rows), segments, true, prompter, engine.Callable()).outcome,
            GenerateOutcome::kRowFault);
  ASSERT_EQ(prompter.messages.size(), 1u);
  EXPECT_EQ(ToUtf8(prompter.messages[0].text), "出错行2:编号第一位出错");
  EXPECT_EQ(prompter.messages[0].title, u"错误提示！");
  EXPECT_EQ(engine.runs, 0);
  EXPECT_EQ(ReadBytes("test.xml"), "old");
}

TEST(GenerateCommandTest, EngineFailureOnTwoGatewaysInOneNetworkKeepsDocument) {
  ScratchFolder folder;
  FakeEngine engine;
  engine.verdict = 0;  // what the engine answers for two gateways in one network
  RecordingPrompter prompter;
  NetItemList segments;
  EXPECT_EQ(GenerateConfiguration(MakeTable({Device(1), Device(2, "192.168.1.254")}), segments, true,
                                  prompter, engine.Callable()).outcome,
            GenerateOutcome::kEngineFailed);
  EXPECT_EQ(engine.runs, 1);
  EXPECT_TRUE(engine.sawDocument);
  EXPECT_EQ(segments.Size(), 2);
  ASSERT_EQ(prompter.messages.size(), 1u);
  EXPECT_EQ(ToUtf8(prompter.messages[0].text), "生成失败！请检查IP，MASK，Gateway配置是否合理！");
  EXPECT_EQ(prompter.messages[0].icon, MessageIcon::kStop);
  EXPECT_TRUE(std::filesystem::exists("test.xml"));
}

TEST(GenerateCommandTest, SuccessShowsPlainBoxAfterWritingDocument) {
  ScratchFolder folder;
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
  EXPECT_NE(document.find(testing::Utf16LeBytes("<NAMECHAIN>FALSE</NAMECHAIN>")), std::string::npos);
}

TEST(GenerateCommandTest, WriterFailureDoesNotRunTheEngineAndNamesTheFileAndReason) {
  ScratchFolder folder;
  // A folder where test.xml should be: the rename over it fails.
  std::filesystem::create_directory("test.xml");
  std::filesystem::create_directory("test.xml/keep");
  FakeEngine engine;
  RecordingPrompter prompter;
  NetItemList segments;
  const GenerateResult result =
      GenerateConfiguration(MakeTable({Device(1)}), segments, true, prompter, engine.Callable());
  EXPECT_EQ(result.outcome, GenerateOutcome::kWriteFailed);
  EXPECT_EQ(result.failure, (std::filesystem::current_path() / "test.xml").string() + ": Is a directory");
  EXPECT_EQ(engine.runs, 0);
  ASSERT_EQ(prompter.messages.size(), 1u);
  EXPECT_EQ(ToUtf8(prompter.messages[0].text), "打开配置表test.xml文件失败！");
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"test.xml"});
}

// The engine's own account of a failure (a plan it could not write) travels
// beside the specified box, which stays as it is.
TEST(GenerateCommandTest, EngineFailureReasonTravelsBesideTheBox) {
  ScratchFolder folder;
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

}  // namespace
}  // namespace tabrix
