// 生成配置表 without a window: what each outcome tells the window, and the
// engine's failure in the one wording both the problems list and the plan
// window show.
#include "tabrix/presenter/generate_presenter.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tabrix/engine/engine_run.h"
#include "tabrix/plan/plan_picture.h"
#include "tabrix/presenter/engine_failure_text.h"
#include "tabrix/table/text_codec.h"
#include "tests/support/scratch_folder.h"
#include "tests/tabrix/recording_prompter.h"

namespace tabrix {
namespace {

// Does the work at once on the calling thread, so everything is finished when Run() returns and
// the tests need no waiting. With breaksDown set, the label is still recorded but the work is
// never called, and false reports that.
class ScriptedWork : public LongWork {
 public:
  bool Run(const std::u16string& label, const std::function<void()>& work) override {
    labels.push_back(label);
    if (breaksDown) return false;
    work();
    return true;
  }
  bool breaksDown = false;
  std::vector<std::u16string> labels;
};

// Fills in a placeholder row, replacing its five data cells. The name ends in the digits from
// position 7 on, so 1010101001 gives 室001; a number shorter than 7 characters would make substr
// throw.
void AddRow(DeviceTable& table, const std::u16string& number, const std::u16string& ip,
            const std::u16string& mask = u"255.255.255.0") {
  const int r = InsertPlaceholderRow(table);
  table.SetCellText(r, kColumnDeviceNumber, number);
  table.SetCellText(r, kColumnName, u"室" + number.substr(7));
  table.SetCellText(r, kColumnIp, ip);
  table.SetCellText(r, kColumnMask, mask);
  table.SetCellText(r, kColumnGateway, u"192.168.1.1");
}

DeviceTable GoodTable() {
  DeviceTable table;
  AddRow(table, u"1010101001", u"192.168.1.10");
  AddRow(table, u"1010101002", u"192.168.1.20");
  return table;
}

class GeneratePresenterTest : public ::testing::Test {
 protected:
  // Wraps the given engine to count its calls, with the count reset each time so that cases in a
  // loop do not add up. The lambda refers to a parameter of this function, which is fine because
  // the presenter does not outlive the call. Its result is therefore copied into the fixture
  // before returning.
  GenerateView Generate(const DeviceTable& table, EngineRun engine) {
    engineRuns = 0;
    GeneratePresenter presenter(m_prompter, m_work, [&](EngineResult& result) {
      ++engineRuns;
      return engine(result);
    });
    NetItemList segments;
    GenerateView view = presenter.Generate(table, segments, true);
    m_result = presenter.Result();
    return view;
  }

  test_support::ScratchFolder m_scratch{test_support::ScratchFolder::Enter::kYes};
  testing::RecordingPrompter m_prompter;
  ScriptedWork m_work;
  EngineResult m_result;
  int engineRuns = 0;
};

// Leaves the result untouched, so success is told by the return value 1 alone.
int StandInSucceeds(EngineResult&) { return 1; }

// The engine must not start for an empty table or one with a faulty row, and no plan is shown
// then. Once it has run, the plan is shown even if it failed. An engine that returns 0 without
// filling in the result leaves the failure text empty.
TEST_F(GeneratePresenterTest, EachOutcomeTellsTheWindowWhatToShow) {
  DeviceTable faulty = GoodTable();
  faulty.SetCellText(1, kColumnIp, u"192.168.1.300");
  EngineFailure unwritable;
  unwritable.kind = EngineFailureKind::kDumpNotWritten;
  unwritable.reason = "/site/tabrix.txt: Permission denied";
  // These 0-based rows are expected back unchanged in engineFailureRows.
  unwritable.manuals = {0, 1};
  struct Case {
    const char* name;
    DeviceTable table;
    EngineRun engine;
    int engineRuns;
    bool showPlan;
    std::u16string engineFailure;
    std::vector<int> rows;
  } const cases[] = {
      {"an empty table: nothing", DeviceTable(), StandInSucceeds, 0, false, u"", {}},
      {"a faulty row: no engine, no plan", faulty, StandInSucceeds, 0, false, u"", {}},
      {"success", GoodTable(), StandInSucceeds, 1, true, u"", {}},
      {"an engine that tells where it stopped", GoodTable(),
       [unwritable](EngineResult& result) {
         result.succeeded = false;
         result.failure = unwritable;
         return 0;
       },
       1, true, u"写不了 tabrix.txt：/site/tabrix.txt: Permission denied。", {0, 1}},
      {"a stand-in engine that fails and tells nothing", GoodTable(), [](EngineResult&) { return 0; }, 1,
       true, u"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GenerateView view = Generate(c.table, c.engine);
    // True even for the empty table: it says that the work was carried through, not that the
    // engine was started.
    EXPECT_TRUE(view.ran);
    EXPECT_EQ(engineRuns, c.engineRuns);
    EXPECT_EQ(view.showPlan, c.showPlan);
    EXPECT_EQ(ToUtf8(view.engineFailure), ToUtf8(c.engineFailure));
    EXPECT_EQ(view.engineFailureRows, c.rows);
    EXPECT_TRUE(view.status.empty()) << ToUtf8(view.status);
  }
}

// The real engine on a /16 laid over a /24: the panel's words are the plan
// window's, Chinese, naming both segments and the rows.
TEST_F(GeneratePresenterTest, TheEnginesFailureIsWordedOnceForPanelAndPlan) {
  // This test uses the real engine, whose settings may have been changed by an earlier test in the
  // same process.
  RestoreEngineDefaults();
  DeviceTable table = GoodTable();
  table.SetCellText(1, kColumnMask, u"255.255.0.0");
  const GenerateView view = Generate(table, [](EngineResult& result) { return RunEngine(result); });
  ASSERT_TRUE(view.showPlan);
  ASSERT_EQ(m_result.failure.kind, EngineFailureKind::kSegmentsOverlap);
  EXPECT_EQ(view.engineFailure, DescribeEngineFailure(m_result));
  EXPECT_EQ(ToUtf8(view.engineFailure), FailureSentence(m_result.failure));
  EXPECT_NE(view.engineFailure.find(u"重叠"), std::u16string::npos) << ToUtf8(view.engineFailure);
  EXPECT_EQ(view.engineFailureRows, (std::vector<int>{0, 1}));
  ASSERT_FALSE(m_prompter.messages.empty());
  // The box keeps its general wording; the exact cause appears in the view's failure text.
  EXPECT_EQ(m_prompter.messages.back().text, u"生成失败！请检查IP，MASK，Gateway配置是否合理！");
}

TEST_F(GeneratePresenterTest, WhatTheBoxDoesNotSayGoesToTheStatusLine) {
  std::filesystem::create_directory("test.xml");  // no document can take its place
  const GenerateView view = Generate(GoodTable(), StandInSucceeds);
  EXPECT_FALSE(view.showPlan);
  // The document is written before the engine starts, so a failed write must keep the engine from
  // running at all.
  EXPECT_EQ(engineRuns, 0);
  EXPECT_NE(view.status.find(u"test.xml"), std::u16string::npos) << ToUtf8(view.status);
}

TEST_F(GeneratePresenterTest, ABrokenDownRunChangesNothing) {
  m_work.breaksDown = true;
  const GenerateView view = Generate(GoodTable(), StandInSucceeds);
  EXPECT_FALSE(view.ran);
  EXPECT_FALSE(view.showPlan);
  // The label was handed over before the breakdown, which shows that the work was attempted once
  // and not retried.
  EXPECT_EQ(m_work.labels, std::vector<std::u16string>{u"正在生成配置表…"});
}

// Success is looked at first and gives an empty text. A failure without a known kind still gets a
// general sentence, so an empty text cannot be mistaken for one, while a known kind gets the same
// sentence as in the plan picture.
TEST(EngineFailureTextTest, AFailureIsNeverSilentAndSuccessSaysNothing) {
  EngineResult result;
  result.succeeded = true;
  EXPECT_EQ(DescribeEngineFailure(result), u"");
  result.succeeded = false;
  EXPECT_EQ(DescribeEngineFailure(result), u"配置表引擎失败，原因不明");
  result.failure.kind = EngineFailureKind::kDocumentUnreadable;
  result.failure.path = "test.xml";
  EXPECT_EQ(DescribeEngineFailure(result), u"读不到配置表 test.xml。");
}

}  // namespace
}  // namespace tabrix
