// The plan picture: a golden SVG of a small plan, the cause of every kind
// of failure, escaping of hostile names, the same bytes for the same run,
// and tabrix-cli plan's exit codes.
#include "tabrix/plan/plan_picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tabrix/engine/engine_run.h"
#include "tests/support/child_program.h"
#include "tests/tabrix/engine/engine_test_support.h"

namespace tabrix {
namespace {

using testing::DiagnosticRecorder;
using testing::DocumentBytes;
using testing::FileExists;
using testing::ReadFile;
using test_support::ScratchFolder;
using testing::WriteFile;

constexpr char kSmallPlan[] =
    "<TABRIX><NETITEM><NETSTART>10.0.1.0</NETSTART><NETEND>10.0.2.0</NETEND>"
    "<NETGW>10.0.1.1</NETGW><IPID>1</IPID></NETITEM>"
    "<NETITEM><NETSTART>10.1.0.0</NETSTART><NETEND>10.1.4.0</NETEND><IPID>0</IPID></NETITEM>"
    "<IPRESERVED><ADDR>10.0.1.20</ADDR><IPID>1</IPID></IPRESERVED>"
    "<MANUAL><TERMCODE>3010101001</TERMCODE><IPID>1</IPID><IPADDR>10.0.1.5</IPADDR>"
    "<NAME>一号楼</NAME></MANUAL>"
    "<CLIENT><IPID>1</IPID><FE>2</FE><RE>4</RE><FLOORHOST></FLOORHOST></CLIENT>"
    "<CLIENT><IPID>2</IPID><AB>2</AB><AE>2</AE><RE>30</RE></CLIENT>"
    "<COMMAND><IPID>2</IPID><ID>1</ID></COMMAND></TABRIX>";

// Runs the real engine on a document written to an entered scratch folder. The folder is declared
// first, so it exists before the diagnostic recorder and outlives it.
class PlanPictureTest : public ::testing::Test {
 protected:
  // Engine settings outlive a single run, so they are put back here for whatever test comes next
  // in the same process.
  void TearDown() override { RestoreEngineDefaults(); }
  // Starts from default settings each time, so a second call in one test does not inherit state
  // from the first. The file is written under the relative name the engine reads, and callers
  // judge the run by the returned result.
  EngineResult Run(const std::string& utf8) {
    RestoreEngineDefaults();
    WriteFile("test.xml", DocumentBytes(utf8));
    EngineResult result;
    RunEngine(result);
    return result;
  }
  ScratchFolder m_folder{ScratchFolder::Enter::kYes};
  DiagnosticRecorder m_diagnostics;
};

TEST_F(PlanPictureTest, SmallPlanMatchesGoldenSvg) {
  const EngineResult result = Run(kSmallPlan);
  // Stops before drawing, so a failed engine run is not reported as a difference in the picture,
  // and cannot overwrite the golden file below.
  ASSERT_TRUE(result.succeeded);
  const std::string svg = PlanSvg(result);
  const std::string golden = std::string(TABRIX_PLAN_GOLDEN) + "/small_plan.svg";
  // Being set is enough, whatever the value. The file is written before the comparison, so an
  // updating run compares the picture with itself; the changed golden file has to be looked over
  // by hand.
  if (std::getenv("TABRIX_UPDATE_GOLDEN") != nullptr) WriteFile(golden, svg);
  EXPECT_EQ(svg, ReadFile(golden)) << "rerun with TABRIX_UPDATE_GOLDEN=1 after a deliberate change";
}

TEST_F(PlanPictureTest, SameRunGivesSameBytes) {
  const EngineResult first = Run(kSmallPlan);
  const EngineResult second = Run(kSmallPlan);
  EXPECT_EQ(PlanSvg(first), PlanSvg(second));
  EXPECT_EQ(PlanHtml(first), PlanHtml(second));
}

// The name holds a quote, an ampersand and an apostrophe, the characters that could end an
// attribute or start an entity in the page.
TEST_F(PlanPictureTest, HostileNamesAreEscaped) {
  const EngineResult result = Run(
      "<TABRIX><NETITEM><NETSTART>10.0.1.0</NETSTART><NETEND>10.0.2.0</NETEND><IPID>1</IPID>"
      "</NETITEM><MANUAL><TERMCODE>1010101001</TERMCODE><IPID>1</IPID><IPADDR>10.0.1.5</IPADDR>"
      "<NAME>\"&'script onload=x</NAME></MANUAL></TABRIX>");
  ASSERT_TRUE(result.succeeded);
  ASSERT_EQ(result.groups.size(), 1u);
  // The engine folds Latin letters; the markup characters survive as typed.
  const std::string html = PlanHtml(result);
  EXPECT_NE(html.find("&quot;&amp;&#39;SCRIPT ONLOAD=X"), std::string::npos);
  // Searches for the upper-case form because that is how the engine leaves the name; a lower-case
  // search would find nothing even if escaping failed. The check above shows one escaped copy
  // exists, this one that no raw copy remains anywhere in the page.
  EXPECT_EQ(html.find("\"&'SCRIPT"), std::string::npos);
  EXPECT_EQ(EscapeMarkup("<script>alert('x')</script>&"),
            "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;");
  // One script only: the page's own.
  size_t scripts = 0;
  for (size_t at = html.find("<script"); at != std::string::npos; at = html.find("<script", at + 1)) {
    ++scripts;
  }
  EXPECT_EQ(scripts, 1u);
}

TEST_F(PlanPictureTest, EveryFailureShowsItsCauseInRed) {
  struct Case {
    const char* name;
    std::string document;
    std::string sentence;
    const char* outlined;  // id of a band drawn in red, or ""
  } cases[] = {
      {"overlap",
       "<TABRIX><NETITEM><NETSTART>10.0.2.0</NETSTART><NETEND>10.0.4.0</NETEND><IPID>2</IPID></NETITEM>"
       "<NETITEM><NETSTART>10.0.3.0</NETSTART><NETEND>10.0.5.0</NETEND><IPID>5</IPID></NETITEM>"
       "<MANUAL><TERMCODE>1010101001</TERMCODE><IPID>5</IPID><IPADDR>10.0.3.9</IPADDR></MANUAL>"
       "<MANUAL><TERMCODE>1010101002</TERMCODE><IPID>7</IPID><IPADDR>10.0.3.9</IPADDR></MANUAL>"
       "<MANUAL><TERMCODE>1010101003</TERMCODE><IPID>2</IPID><IPADDR>10.0.2.9</IPADDR></MANUAL></TABRIX>",
       "网段 2 与网段 5 在 10.0.3.0–10.0.3.255 重叠（第 1、3 行）。", ""},
      {"end below start",
       "<TABRIX><NETITEM><NETSTART>10.0.3.0</NETSTART><NETEND>10.0.2.0</NETEND><IPID>1</IPID></NETITEM></TABRIX>",
       "第 1 个网段（网段 1）的结束地址 10.0.2.0 小于起始地址 10.0.3.0。", ""},
      {"reservation outside",
       "<TABRIX><NETITEM><NETSTART>10.0.1.0</NETSTART><NETEND>10.0.2.0</NETEND><IPID>1</IPID></NETITEM>"
       "<IPRESERVED><ADDR>10.0.2.9</ADDR><IPID>1</IPID></IPRESERVED></TABRIX>",
       "第 1 个保留地址 10.0.2.9 不在网段 1 中。", "segment-1"},
      {"row outside its segment",
       "<TABRIX><NETITEM><NETSTART>10.0.1.0</NETSTART><NETEND>10.0.2.0</NETEND><IPID>1</IPID></NETITEM>"
       "<MANUAL><TERMCODE>1010101001</TERMCODE><IPID>1</IPID><IPADDR>10.0.7.1</IPADDR></MANUAL></TABRIX>",
       "第 1 行：IP 10.0.7.1 不在网段 1 中。", "segment-1"},
      {"row with a short number",
       "<TABRIX><NETITEM><NETSTART>10.0.1.0</NETSTART><NETEND>10.0.2.0</NETEND><IPID>1</IPID></NETITEM>"
       "<MANUAL><TERMCODE>101</TERMCODE><IPID>1</IPID><IPADDR>10.0.1.9</IPADDR></MANUAL></TABRIX>",
       "第 1 行：编号不是 10 位。", ""},
      {"group without room",
       "<TABRIX><NETITEM><NETSTART>10.0.1.0</NETSTART><NETEND>10.0.1.8</NETEND><IPID>1</IPID></NETITEM>"
       "<CLIENT><RE>8</RE></CLIENT></TABRIX>",
       "网段 1 只有 8 个地址，它的 8 台设备需要 9 个。", "segment-1"},
      {"no free block",
       "<TABRIX><NETITEM><NETSTART>10.0.0.0</NETSTART><NETEND>10.0.0.128</NETEND><IPID>0</IPID></NETITEM>"
       "<CLIENT><IPID>3</IPID></CLIENT></TABRIX>",
       "空闲地址中没有足够大的一块，放不下网段 3 的 1 台设备。", ""},
  };
  for (const Case& c : cases) {
    const EngineResult result = Run(c.document);
    ASSERT_FALSE(result.succeeded) << c.name;
    EXPECT_EQ(FailureSentence(result.failure), c.sentence) << c.name;
    const std::string svg = PlanSvg(result);
    // Matches the exact order of attributes as well as the text, so reordering them in the SVG
    // writer breaks this test. The sentence is escaped here just as the picture is expected to
    // escape it.
    EXPECT_NE(svg.find("fill=\"#d00000\" id=\"cause\">" + EscapeMarkup(c.sentence)), std::string::npos)
        << c.name;
    if (*c.outlined != 0) {
      const size_t band = svg.find(std::string("id=\"") + c.outlined + "\"");
      ASSERT_NE(band, std::string::npos) << c.name;
      // The search begins at the band's id, so a red stroke drawn before the band does not count.
      EXPECT_NE(svg.find("stroke=\"#d00000\"", band), std::string::npos) << c.name;
    }
  }
  // Causes found outside the document's plan.
  EngineFailure missing;
  missing.kind = EngineFailureKind::kDocumentUnreadable;
  missing.path = "test.xml";
  EXPECT_EQ(FailureSentence(missing), "读不到配置表 test.xml。");
}

// Starts the real command-line program as a child process, with "plan" ahead of the given words.
// It must start in the scratch folder for the relative file names in the test below to match.
int Cli(const std::string& arguments) {
  std::vector<std::string> argv = test_support::Words(arguments);
  argv.insert(argv.begin(), {TABRIX_CLI_PATH, "plan"});
  return test_support::RunProgram(argv).exitCode;
}

// The codes tell the causes apart: 0 for success, 1 when the engine fails, 3 when the output
// cannot be written, and 64 for wrong usage, such as --svg without a file name or an unknown
// option.
TEST_F(PlanPictureTest, CommandExitCodes) {
  WriteFile("test.xml", DocumentBytes(kSmallPlan));
  EXPECT_EQ(Cli(""), 0);
  // Without options the picture goes to plan.svg in the current folder.
  EXPECT_TRUE(FileExists("plan.svg"));
  EXPECT_EQ(Cli("--html page.html --svg other.svg"), 0);
  EXPECT_NE(ReadFile("page.html").find("<svg"), std::string::npos);
  EXPECT_EQ(Cli("--svg"), 64);
  EXPECT_EQ(Cli("--png x.png"), 64);
  EXPECT_EQ(Cli("--svg missing/folder/plan.svg"), 3);
  WriteFile("test.xml", DocumentBytes("<TABRIX><MANUAL><TERMCODE>1</TERMCODE></MANUAL></TABRIX>"));
  EXPECT_EQ(Cli("--svg failed.svg"), 1);
  // A failed plan still leaves a picture that shows the cause, so exit code 1 does not mean that
  // there is no output.
  EXPECT_NE(ReadFile("failed.svg").find("id=\"cause\""), std::string::npos);
}

}  // namespace
}  // namespace tabrix
