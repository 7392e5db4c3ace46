// Device lists: every form reads to the devices a technician meant, and a
// list that would send to the wrong devices is refused as a whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "moravel/batch/device_list.h"
#include "moravel/link/utf8_text.h"
#include "tests/support/scratch_folder.h"

namespace moravel::batch {
namespace {

// Runs device lists through three parsers, for text lists, CSV tables and typed strings, and
// through LoadDeviceList, which picks the form from its argument. Accepted lists are flattened by
// Ips and Rows into plain vectors, so addresses, order and numbering are compared at once. Refused
// lists share one table of cases, where the start of the error text is what counts. Parsing works
// on strings in memory, while the loading tests first write real files into a scratch folder.
std::vector<std::string> Ips(const DeviceList& list) {
  std::vector<std::string> ips;
  for (const Device& d : list.devices) ips.push_back(ToUtf8(d.ip));
  return ips;
}

std::vector<int> Rows(const DeviceList& list) {
  std::vector<int> rows;
  for (const Device& d : list.devices) rows.push_back(d.row);
  return rows;
}

TEST(DeviceListTest, TextListTakesAddressesRangesSubnetsCommentsAndBlankLines) {
  DeviceList list;
  std::string error;
  ASSERT_TRUE(ParseTextList("# site A\n10.0.0.9\n\n10.0.1.1-3  # hall\n10.0.2.0/30\n"
                            "10.0.3.254-10.0.4.1\n",
                            "list.txt", list, error))
      << error;
  EXPECT_EQ(Ips(list), (std::vector<std::string>{"10.0.0.9", "10.0.1.1", "10.0.1.2", "10.0.1.3",
                                                 "10.0.2.1", "10.0.2.2", "10.0.3.254",
                                                 "10.0.3.255", "10.0.4.0", "10.0.4.1"}));
  EXPECT_EQ(Rows(list), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_FALSE(list.HasNumbers());
}

TEST(DeviceListTest, TypedFormsAreTheTextListsForms) {
  DeviceList list;
  std::string error;
  // Commas part the entries and the blank after one is dropped. A /32 keeps its single address,
  // unlike the /30 above, which loses both ends.
  ASSERT_TRUE(ParseTypedList("192.168.1.10-11, 192.168.2.1/32", list, error)) << error;
  EXPECT_EQ(Ips(list), (std::vector<std::string>{"192.168.1.10", "192.168.1.11", "192.168.2.1"}));
}

// A text list saved by an editor that writes a byte-order mark reads like
// one without.
TEST(DeviceListTest, TextListMayStartWithAByteOrderMark) {
  test_support::ScratchFolder scratch;
  // The literal is split after the mark because a hex escape takes in every hex digit that
  // follows, so the 1 of 127 would become part of \xBF.
  scratch.Write("bom.txt", "\xEF\xBB\xBF" "127.62.1.1\n127.62.1.2-3\n");
  DeviceList list;
  std::string error;
  ASSERT_TRUE(LoadDeviceList(scratch.Path("bom.txt").string(), list, error)) << error;
  EXPECT_EQ(Ips(list), (std::vector<std::string>{"127.62.1.1", "127.62.1.2", "127.62.1.3"}));
  // Here the mark stands before a comment. Left in place it would be text in front of the '#', and
  // the line would no longer be blank. The list is reused too: only the new device may remain in
  // it.
  ASSERT_TRUE(ParseTextList("\xEF\xBB\xBF# site\n127.62.1.1\n", "l.txt", list, error)) << error;
  EXPECT_EQ(Ips(list), (std::vector<std::string>{"127.62.1.1"}));
}

// A table row whose IP a classic reader takes for another device (octal,
// short forms) is no address: the row stays, and its job refuses it.
TEST(DeviceListTest, TableRowWithALeadingZeroIsNoAddress) {
  DeviceList list;
  std::string error;
  // Read as octal, 051 is 41, so row 2 would reach the device of row 1; 127.1 would be taken for
  // 127.0.0.1. Neither counts as an address, so the parse succeeds without reporting a duplicate.
  ASSERT_TRUE(ParseCsvTable("1,a,127.61.11.41\n2,b,127.61.11.051\n3,c,127.1\n", "t.csv", list, error))
      << error;
  ASSERT_EQ(list.devices.size(), 3u);
  EXPECT_TRUE(list.devices[0].addressParsed);
  EXPECT_FALSE(list.devices[1].addressParsed);
  EXPECT_EQ(list.devices[1].ip, u"127.61.11.051");
  EXPECT_FALSE(list.devices[2].addressParsed);
}

TEST(DeviceListTest, CsvTableKeepsFileRowsIgnoresExtraColumnsAndSkipsBlankRows) {
  DeviceList list;
  std::string error;
  // One table with mixed line endings, a fifth column, a row of empty cells, an empty line, a line
  // break inside quotes and no line end after the last row.
  const std::string csv =
      "\xEF\xBB\xBF"
      "1010101101,\"Hall, east\",192.168.1.2,255.255.255.0,extra\r\n"
      ",,\r\n"
      "\r\n"
      "1010101102,\"two\nlines\",192.168.1.3\r\n"
      "1010101103,\"say \"\"hi\"\"\",not an ip\n"
      "1010101104,last,192.168.1.5";
  ASSERT_TRUE(ParseCsvTable(csv, "t.csv", list, error)) << error;
  ASSERT_EQ(list.devices.size(), 4u);
  // Blank rows are skipped but still counted, so the second device is row 4. A quoted line break
  // does not start a row: "last" stands on the seventh physical line and is row 6.
  EXPECT_EQ(Rows(list), (std::vector<int>{1, 4, 5, 6}));
  EXPECT_EQ(list.devices[0].name, u"Hall, east");
  EXPECT_EQ(list.devices[0].number, u"1010101101");
  EXPECT_EQ(list.devices[1].name, u"two\nlines");
  EXPECT_EQ(list.devices[2].name, u"say \"hi\"");
  // A broken IP cell stays in the list: the job's own check reports it.
  EXPECT_EQ(list.devices[2].ip, u"not an ip");
  EXPECT_FALSE(list.devices[2].addressParsed);
  EXPECT_TRUE(list.HasNumbers());
}

// A device's texts are views of its list's text, which copies share: a copy
// reads the same after the list it was made from is gone.
TEST(DeviceListTest, CopyOfAListReadsTheSameAfterTheOriginalIsGone) {
  DeviceList copy;
  {
    DeviceList list;
    std::string error;
    ASSERT_TRUE(ParseCsvTable("1010101001,一号,10.0.0.1\n1010101002,二号,10.0.0.2\n", "t.csv", list, error)) << error;
    copy = list;
    DeviceList typed;
    ASSERT_TRUE(ParseTypedList("10.0.0.7-8", typed, error)) << error;
    // Assigning over the list drops its hold on the table's text before the scope ends, so the
    // copy must keep that text alive by itself.
    list = typed;
  }
  ASSERT_EQ(copy.devices.size(), 2u);
  EXPECT_EQ(copy.devices[1].number, u"1010101002");
  EXPECT_EQ(copy.devices[1].name, u"二号");
  EXPECT_EQ(copy.devices[1].ip, u"10.0.0.2");
  EXPECT_EQ(copy.devices[0].ip, u"10.0.0.1");
}

TEST(DeviceListTest, ListsThatWouldMisleadAreRefusedWithFileRowsAndReason) {
  const struct {
    const char* name;
    // A std::string, because some cases hold a NUL. Those pass their length (18 and 15 bytes), as
    // building from a plain literal would stop at the NUL.
    std::string text;
    const char* kind;  // "text", "csv", "typed"
    std::string error;
  } cases[] = {
      {"duplicate address", "192.168.1.8\n# x\n192.168.1.8\n", "text",
       "l.txt: lines 1 and 3 name one device (192.168.1.8)"},
      {"leading zero line", "127.61.11.10\n127.61.11.051\n", "text",
       "l.txt: line 2: 127.61.11.051: not an address (leading zero in 051)"},
      {"leading zero range", "10.0.0.1-010\n", "text",
       "l.txt: line 1: 10.0.0.1-010: range end is not an address or a last octet (leading zero in 010)"},
      {"leading zero subnet", "10.0.0.00/30\n", "text",
       "l.txt: line 1: 10.0.0.00/30: not an address (leading zero in 00)"},
      {"typed leading zero", "192.168.1.010-11", "typed",
       "'192.168.1.010-11' is neither a file nor a list of addresses: line 1: 192.168.1.010-11: "
       "not an address (leading zero in 010)"},
      {"NUL in a text list", std::string("10.0.0.1\n10.0.\0.2\n", 18), "text",
       "l.txt: line 2: 10.0.\\x00.2: not an address (\\x00 is not a decimal number)"},
      {"range overlapping an address", "10.0.0.1-5\n10.0.0.4\n", "text",
       "l.txt: lines 1 and 2 name one device (10.0.0.4)"},
      {"duplicate rows", "1,a,10.0.0.1\n2,b,10.0.0.2\n3,c,10.0.0.1\n", "csv",
       "t.csv: rows 1 and 3 name one device (10.0.0.1)"},
      {"the pair met first in list order", "1,a,10.0.0.1\n2,b,10.0.0.2\n3,c,10.0.0.2\n4,d,10.0.0.1\n5,e,10.0.0.2\n",
       "csv", "t.csv: rows 2 and 3 name one device (10.0.0.2)"},
      {"three holders, the second named", "1,a,10.0.0.9\n2,b,10.0.0.3\n3,c,10.0.0.9\n4,d,10.0.0.3\n5,e,10.0.0.9\n",
       "csv", "t.csv: rows 1 and 3 name one device (10.0.0.9)"},
      {"typed duplicate", "10.0.0.1,10.0.0.0/30", "typed",
       "10.0.0.1,10.0.0.0/30: entries 1 and 2 name one device (10.0.0.1)"},
      {"comments only", "# nothing\n\n", "text", "l.txt: holds no device"},
      {"blank table", ",,\n\n", "csv", "t.csv: holds no device"},
      {"open quote", "1,\"name,10.0.0.1\n", "csv", "t.csv: line 1: quoted field has no closing quote"},
      {"not UTF-8", "1,\xff,10.0.0.1\n", "csv", "t.csv: line 1: not valid UTF-8 text"},
      {"NUL", std::string("1,a\0b,10.0.0.1\n", 15), "csv", "t.csv: line 1: NUL character"},
      {"bad entry", "10.0.0.1\nhall\n", "text", "l.txt: line 2: hall: not an address"},
      {"byte-order mark not at the start", "10.0.0.1\n\xEF\xBB\xBF" "10.0.0.2\n", "text",
       "l.txt: line 2: \xEF\xBB\xBF" "10.0.0.2: not an address"},
  };
  for (const auto& c : cases) {
    DeviceList list;
    std::string error;
    bool ok;
    if (std::string(c.kind) == "text") ok = ParseTextList(c.text, "l.txt", list, error);
    else if (std::string(c.kind) == "csv") ok = ParseCsvTable(c.text, "t.csv", list, error);
    else ok = ParseTypedList(c.text, list, error);
    EXPECT_FALSE(ok) << c.name;
    // Only the start of the error is compared, so a case may leave out the tail of a message. An
    // error shorter than the expected text fails as well.
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.name << ": " << error;
  }
}

TEST(DeviceListTest, LoadChoosesTheFormByWhatListNames) {
  test_support::ScratchFolder scratch;
  // The extension is in capitals to show that its case does not matter when a table is recognised.
  scratch.Write("a.CSV", "1,a,10.0.0.1\n");
  scratch.Write("b.txt", "10.0.0.2-3\n");
  scratch.Write("c.xlsx", "PK");
  DeviceList list;
  std::string error;
  ASSERT_TRUE(LoadDeviceList(scratch.Path("a.CSV").string(), list, error)) << error;
  EXPECT_EQ(list.kind, ListKind::kTable);
  ASSERT_TRUE(LoadDeviceList(scratch.Path("b.txt").string(), list, error)) << error;
  EXPECT_EQ(Ips(list), (std::vector<std::string>{"10.0.0.2", "10.0.0.3"}));
  // No file has this name, so the argument itself is read as a list.
  ASSERT_TRUE(LoadDeviceList("10.0.0.7", list, error)) << error;
  EXPECT_EQ(list.kind, ListKind::kTyped);
  // A missing file that is no address list either is named as such.
  EXPECT_FALSE(LoadDeviceList(scratch.Path("missing.csv").string(), list, error));
  EXPECT_NE(error.find("is neither a file nor a list of addresses"), std::string::npos) << error;
  // A workbook that is none is refused by the shared reader, naming the file.
  EXPECT_FALSE(LoadDeviceList(scratch.Path("c.xlsx").string(), list, error));
  // rfind with position 0 can match only at the start, so this asks whether the error begins with
  // the path.
  EXPECT_EQ(error.rfind(scratch.Path("c.xlsx").string() + ": ", 0), 0u) << error;
  // A folder exists, so it is refused as such and not tried as typed addresses.
  EXPECT_FALSE(LoadDeviceList(scratch.Root().string(), list, error));
  EXPECT_NE(error.find("not a file"), std::string::npos) << error;
}

}  // namespace
}  // namespace moravel::batch
