/*
 * Pins down, byte for byte, what WriteConfigurationDocument leaves in test.xml for a given table,
 * and what it reports when it cannot write. Each test enters a ScratchFolder first, because
 * documents are read back by bare file name, and then passes a table, a segment list and a
 * RecordingPrompter to the writer. The writer puts the networks it derives into the list, and the
 * prompter keeps the message boxes for checking. The last test also checks that an earlier
 * document survives a failed write.
 */
#include "tabrix/generate/document_writer.h"

#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "tests/tabrix/generate/test_support.h"

namespace tabrix {
namespace {

using testing::MakeTable;
using testing::ReadBytes;
using testing::RecordingPrompter;
using test_support::ScratchFolder;
using testing::Utf16LeBytes;

// Byte order mark of UTF-16LE as it lies in the file. Utf16LeBytes does not add it, so the
// expected documents put it in front themselves.
const std::string kBom = "\xFF\xFE";

// Both rows share network, mask and gateway, so they must come out as one NETITEM that both MANUAL
// entries point to.
DeviceTable WorkedExampleTable() {
  return MakeTable({{"1000000001", "一号门", "192.168.1.10", "255.255.255.0", "192.168.1.1"},
                    {"1000000002", "", "192.168.1.20", "255.255.255.0", "192.168.1.1"}});
}

TEST(DocumentWriterTest, WorkedExampleByteForByte) {
  ScratchFolder folder(ScratchFolder::Enter::kYes);
  NetItemList segments;
  RecordingPrompter prompter;
  ASSERT_TRUE(WriteConfigurationDocument(WorkedExampleTable(), segments, true, prompter));
  EXPECT_TRUE(prompter.messages.empty());
  const std::string expected =
      kBom +
      Utf16LeBytes(
          "<TABRIX><NETITEM><NETSTART>192.168.1.0</NETSTART><NETEND>192.168.2.0</NETEND>"
          "<NETGW>192.168.1.1</NETGW><IPID>1</IPID></NETITEM>\r\n"
          "<MANUAL><TERMCODE>1000000001</TERMCODE><IPID>1</IPID><IPADDR>192.168.1.10</IPADDR>"
          "<NAME>一号门</NAME></MANUAL>\r\n"
          "<MANUAL><TERMCODE>1000000002</TERMCODE><IPID>1</IPID><IPADDR>192.168.1.20</IPADDR>"
          "<NAME></NAME></MANUAL>\r\n"
          "<NAMECHAIN>TRUE</NAMECHAIN></TABRIX>");
  const std::string actual = ReadBytes("test.xml");
  EXPECT_EQ(actual, expected);
  // Same table, same bytes: nothing of the run leaks into the file.
  ASSERT_TRUE(WriteConfigurationDocument(WorkedExampleTable(), segments, true, prompter));
  // The second call receives the list that the first one filled, so equal bytes also mean that
  // segments of an earlier run add no NETITEM.
  EXPECT_EQ(ReadBytes("test.xml"), actual);
  EXPECT_EQ(folder.List(), std::vector<std::string>{"test.xml"});
}

TEST(DocumentWriterTest, ThreeSegmentsBeforeRowsTextsAsTypedNameChainOff) {
  ScratchFolder folder(ScratchFolder::Enter::kYes);
  // The third row returns to the network of the first with another one in between, so a segment
  // has to be found again by its values and not just compared with the row before.
  const DeviceTable table =
      MakeTable({{"1000000001", "a<b>&%d", "10.1", "255.0.0.0", "10.0.0.254"},
                 {"2000000002", "楼栋", "192.168.001.5", "255.255.255.0", "192.168.1.1"},
                 {"1000000003", "x", "10.0.0.9", "255.0.0.0", "10.0.0.254"},
                 {"3000000004", "", "172.16.0.9", "255.255.0.0", "172.16.0.1"}});
  NetItemList segments;
  RecordingPrompter prompter;
  ASSERT_TRUE(WriteConfigurationDocument(table, segments, false, prompter));
  const std::string expected =
      kBom +
      Utf16LeBytes(
          "<TABRIX><NETITEM><NETSTART>10.0.0.0</NETSTART><NETEND>11.0.0.0</NETEND><NETGW>10.0.0.254</NETGW>"
          "<IPID>1</IPID></NETITEM>\r\n"
          "<NETITEM><NETSTART>192.168.1.0</NETSTART><NETEND>192.168.2.0</NETEND><NETGW>192.168.1.1</NETGW>"
          "<IPID>2</IPID></NETITEM>\r\n"
          "<NETITEM><NETSTART>172.16.0.0</NETSTART><NETEND>172.17.0.0</NETEND><NETGW>172.16.0.1</NETGW>"
          "<IPID>3</IPID></NETITEM>\r\n"
          "<MANUAL><TERMCODE>1000000001</TERMCODE><IPID>1</IPID><IPADDR>10.1</IPADDR>"
          "<NAME>a<b>&%d</NAME></MANUAL>\r\n"
          "<MANUAL><TERMCODE>2000000002</TERMCODE><IPID>2</IPID><IPADDR>192.168.001.5</IPADDR>"
          "<NAME>楼栋</NAME></MANUAL>\r\n"
          "<MANUAL><TERMCODE>1000000003</TERMCODE><IPID>1</IPID><IPADDR>10.0.0.9</IPADDR>"
          "<NAME>x</NAME></MANUAL>\r\n"
          "<MANUAL><TERMCODE>3000000004</TERMCODE><IPID>3</IPID><IPADDR>172.16.0.9</IPADDR>"
          "<NAME></NAME></MANUAL>\r\n"
          "<NAMECHAIN>FALSE</NAMECHAIN></TABRIX>");
  EXPECT_EQ(ReadBytes("test.xml"), expected);
  EXPECT_EQ(segments.Size(), 3);
}

TEST(DocumentWriterTest, LongerOldDocumentIsReplacedCompletely) {
  ScratchFolder folder(ScratchFolder::Enter::kYes);
  // Far longer than the new document, so overwriting in place without truncating would leave a
  // tail of x bytes.
  testing::WriteBytes("test.xml", std::string(100000, 'x'));
  NetItemList segments;
  RecordingPrompter prompter;
  ASSERT_TRUE(WriteConfigurationDocument(WorkedExampleTable(), segments, true, prompter));
  const std::string bytes = ReadBytes("test.xml");
  EXPECT_EQ(bytes.substr(0, 2), kBom);
  // In UTF-16LE an ASCII character is followed by a zero byte, so two x bytes in a row can only
  // come from the old content.
  EXPECT_EQ(bytes.find("xx"), std::string::npos);
  // The closing tag has 9 characters of 2 bytes each, which makes 18.
  EXPECT_EQ(bytes.substr(bytes.size() - 18), Utf16LeBytes("</TABRIX>"));
}

TEST(DocumentWriterTest, FolderThatCannotHoldTheFileReportsAndDerivesNothing) {
  ScratchFolder folder(ScratchFolder::Enter::kYes);
  NetItemList segments;
  segments.Add({1, 2, 3});
  RecordingPrompter prompter;
  std::string failure;
  EXPECT_FALSE(WriteConfigurationDocument(WorkedExampleTable(), segments, true, prompter,
                                          "no-such-folder/test.xml", &failure));
  // The failure text carries the path as passed in and the system's reason, while the message box
  // keeps its fixed wording with test.xml.
  EXPECT_EQ(failure, "no-such-folder/test.xml: No such file or directory");
  ASSERT_EQ(prompter.messages.size(), 1u);
  EXPECT_EQ(prompter.messages[0].text, u"打开配置表test.xml文件失败！");
  EXPECT_EQ(prompter.messages[0].title, u"错误提示！");
  EXPECT_EQ(prompter.messages[0].icon, MessageIcon::kStop);
  EXPECT_EQ(segments.Size(), 1);
}

// A disk that fills up half way must neither pass for success nor cost the
// user the document of the previous run.
TEST(DocumentWriterTest, WriteFailureAfterCreateKeepsOldDocumentAndLeavesNoTemporary) {
  ScratchFolder folder(ScratchFolder::Enter::kYes);
  const std::string old = "previous document";
  testing::WriteBytes("test.xml", old);
  std::vector<testing::RowText> rows;
  for (int i = 0; i < 2000; ++i)
    rows.push_back({std::to_string(1000000000 + i), "name", "10.0." + std::to_string(i / 250) + "." +
                    std::to_string(i % 250 + 1), "255.255.0.0", "10.0.0.254"});
  const DeviceTable table = MakeTable(rows);

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // Only the soft limit is lowered. An unprivileged process could not raise a lowered hard limit
  // again.
  small.rlim_cur = 4096;
  // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG, which the
  // writer can report as "File too large".
  const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  NetItemList segments;
  RecordingPrompter prompter;
  std::string failure;
  const bool written = WriteConfigurationDocument(table, segments, true, prompter, "test.xml", &failure);
  // The limit holds for the whole process, so it is lifted before the checks, whose own output
  // might go to a file. The signal handler comes back after it, when a long write can no longer
  // raise the signal.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previousHandler);

  EXPECT_FALSE(written);
  EXPECT_EQ(failure, "test.xml: File too large");
  ASSERT_EQ(prompter.messages.size(), 1u);
  EXPECT_EQ(prompter.messages[0].text, u"打开配置表test.xml文件失败！");
  EXPECT_EQ(ReadBytes("test.xml"), old);
  EXPECT_EQ(folder.List(), std::vector<std::string>{"test.xml"});
}

}  // namespace
}  // namespace tabrix
