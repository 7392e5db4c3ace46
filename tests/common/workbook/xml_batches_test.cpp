// The sheet and the shared strings read in batches of items (pugixml) must
// give exactly what the streaming reader (expat) gives, whatever the batch
// size, and must fall back to it where a batch cannot be cut safely.
#include "common/workbook/xml_batches.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/platform/utf8_text.h"
#include "common/workbook/xlsx_reader.h"
#include "tests/common/workbook/test_workbooks.h"

namespace workbook {
namespace {

using testing::MinimalWorkbook;
using testing::Parts;

const std::string kNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// The part that MinimalWorkbook gives its first sheet, and the one BookWithSheet replaces.
const std::string kSheet = "xl/worksheets/sheet1.xml";

// kFallsBackWhereCut: read in batches unless a batch is cut inside a
// comment, which the smallest batches always do.
enum class Path { kBatches, kFallsBack, kFallsBackWhereCut };

// Holds no expected rows: what the sheet should give is taken from the streaming reader at run
// time, and the case itself says just whether the batch reader may finish the job.
struct Case {
  const char* name;
  Parts parts;
  Path path;
};

// One sheet, which is also the active one; the rows go inside its sheetData element.
Parts Book(const std::string& sheetData, const std::string& sharedStrings = "") {
  return MinimalWorkbook({sheetData}, 0, sharedStrings);
}

// The whole sheet part as given (for prefixes, declarations, what comes
// around sheetData).
Parts BookWithSheet(const std::string& sheetXml, const std::string& sharedStrings = "") {
  return testing::Replace(Book("", sharedStrings), kSheet, sheetXml);
}

// The cells have no references, so they fill the row from column A on. The running number makes
// their texts differ, and a cell lost or doubled at a cut would shift the others and show in the
// comparison.
std::string Cells(int count, const std::string& text) {
  std::string cells;
  for (int i = 0; i < count; ++i) cells += "<c t=\"inlineStr\"><is><t>" + text + std::to_string(i) + "</t></is></c>";
  return cells;
}

// Column C points at shared strings 0 to 2 in turn: row 1 shows item 1, row 2 item 2, row 3 item
// 0. A book that is to read through therefore needs at least three of them.
std::string ManyRows(int count) {
  std::string rows;
  for (int r = 1; r <= count; ++r)
    rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" + std::to_string(1000 + r) +
            "</v></c><c r=\"B" + std::to_string(r) + "\" t=\"inlineStr\"><is><t>分机" + std::to_string(r) +
            "</t></is></c><c r=\"C" + std::to_string(r) + "\" t=\"s\"><v>" + std::to_string(r % 3) + "</v></c></row>";
  return rows;
}

// Adding the part is not enough: the reader gets to a part through the workbook's relationships,
// so an entry is put in just before their closing tag. The parts must already include that
// relationships file. A cell's s attribute counts the xf entries from 0, so s=2 leads to format
// 164, the percent format defined here, while s=9 in the case below points past the three entries.
Parts WithStyles(Parts parts) {
  for (auto& [name, data] : parts)
    if (name == "xl/_rels/workbook.xml.rels")
      data.insert(data.find("</Relationships>"),
                  "<Relationship Id=\"rIdT\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                  "relationships/styles\" Target=\"styles.xml\"/>");
  parts.emplace_back("xl/styles.xml", "<styleSheet xmlns=\"" + kNs +
                                          "\"><numFmts><numFmt numFmtId=\"164\" formatCode=\"0.00%\"/></numFmts>"
                                          "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"4\"/><xf numFmtId=\"164\"/>"
                                          "</cellXfs></styleSheet>");
  return parts;
}

// The cases come in two groups. Those first in the list are legal XML that batches must be able to
// read by themselves, including prefixes, indentation and missing references. The later ones hold
// something that makes a cut doubtful or the content wrong, and there the batch reader has to give
// up and let the streaming reader decide.
std::vector<Case> Cases() {
  // The last item mixes the ways to write a character: &#x4E2D; and &#20013; are the same one in
  // hexadecimal and decimal, and &#x1F600; lies beyond 16 bits, so it becomes two units in a
  // u16string.
  const std::string strings = "<si><t>first</t></si>"
                              "<si><r><t>名</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\"> 称 </t></r>"
                              "<rPh sb=\"0\" eb=\"1\"><t>ミョウ</t></rPh></si>"
                              "<si><t>a&amp;b&#x4E2D;&#20013;&#x1F600;_x000D_</t></si>";
  // At the limit and not over it, so the long row is read and not refused, while still being
  // larger than the small batches it is tried with.
  const std::string longText(kMaxCellChars, 'x');  // the longest a cell may hold
  // Errors are expected to fall back as well, so the status and the message come from the
  // streaming reader whichever way the read began. CDATA does so even when its content is
  // harmless. The row of 9 MB is there for its size: a batch grows until it holds a whole row, but
  // not without bound.
  return {
      {"inline strings, numbers, booleans, errors and formulas",
       Book("<row r=\"1\"><c r=\"A1\"><v>1010101001</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>门口机</t></is></c>"
            "<c r=\"C1\" t=\"b\"><v>1</v></c><c r=\"D1\" t=\"e\"><v>#N/A</v></c>"
            "<c r=\"E1\" t=\"str\"><f>A1&amp;\"x\"</f><v>cached</v></c></row>"
            "<row r=\"2\"><c r=\"A2\"><v>0.1</v></c><c r=\"B2\"><v>-12345678901234</v></c><c r=\"C2\" t=\"b\"><v>0</v></c>"
            "<c r=\"D2\"><f>1+1</f><v>2</v></c><c r=\"E2\" t=\"d\"><v>2024-01-01</v></c></row>"),
       Path::kBatches},
      {"number formats from the styles",
       WithStyles(Book("<row><c s=\"1\"><v>1234.5</v></c><c s=\"2\"><v>0.1234</v></c><c s=\"9\"><v>7</v></c></row>")),
       Path::kBatches},
      {"shared strings with rich text runs, phonetic hints and references",
       Book("<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c><c t=\"s\"><v>2</v></c><c t=\"s\"/></row>", strings),
       Path::kBatches},
      {"entities and character references",
       Book("<row><c t=\"inlineStr\"><is><t>&lt;a&gt; &amp; &quot;b&quot; &apos;c&apos;</t></is></c>"
            "<c t=\"inlineStr\"><is><t>&#x41;&#66;&#x4E2D;&#x10400;&#13;&#10;&#9;</t></is></c>"
            "<c t=\"inlineStr\"><is><r><t>&amp;</t></r><r><t>&#38;</t></r></is></c></row>"),
       Path::kBatches},
      {"spaces kept, line ends folded, escapes decoded",
       Book("<row><c t=\"inlineStr\"><is><t xml:space=\"preserve\">  pad  </t></is></c>"
            "<c t=\"inlineStr\"><is><t xml:space=\"preserve\">   </t></is></c>"
            "<c t=\"inlineStr\"><is><t> </t></is></c>"
            "<c t=\"inlineStr\"><is><t>tab\there\r\nline\rend</t></is></c>"
            "<c t=\"inlineStr\"><is><t>a_x000D_b_x005F_x0041_</t></is></c></row>"),
       Path::kBatches},
      {"empty cells of every kind",
       Book("<row r=\"1\"><c/><c r=\"B1\"><v/></c><c t=\"s\"/><c t=\"inlineStr\"><is/></c>"
            "<c t=\"inlineStr\"><is><t/></is></c></row><row r=\"2\"/><row r=\"3\"><c r=\"E3\"><v>5</v></c></row>",
            "<si/>"),
       Path::kBatches},
      {"missing r attributes",
       Book("<row><c><v>1</v></c><c><v>2</v></c></row><row><c r=\"C2\"><v>3</v></c><c><v>4</v></c></row>"
            "<row r=\"7\"><c><v>5</v></c></row><row><c><v>6</v></c></row>"),
       Path::kBatches},
      {"gaps, rows out of order and a row listed twice",
       Book("<row r=\"5\"><c r=\"A5\"><v>5</v></c></row><row r=\"2\"><c r=\"B2\"><v>2</v></c></row>"
            "<row r=\"900\"><c r=\"A900\"><v>9</v></c></row><row r=\"5\"><c r=\"C5\"><v>55</v></c></row>"),
       Path::kBatches},
      {"many rows over many batches", Book(ManyRows(400), strings), Path::kBatches},
      {"very long rows crossing batch boundaries",
       Book("<row r=\"1\">" + Cells(3000, "c") + "</row><row r=\"2\"><c t=\"inlineStr\"><is><t>" + longText +
            "</t></is></c></row><row r=\"3\">" + Cells(2, "short") + "</row><row r=\"4\">" + Cells(5000, "d") +
            "</row>"),
       Path::kBatches},
      {"prefixed namespace",
       BookWithSheet("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<x:worksheet xmlns:x=\"" + kNs +
                         "\"><x:dimension ref=\"A1:B2\"/><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\">"
                         "<x:is><x:t>p</x:t></x:is></x:c><x:c r=\"B1\" t=\"s\"><x:v>1</x:v></x:c></x:row>"
                         "<x:row r=\"2\"><x:c r=\"A2\"><x:v>3</x:v></x:c></x:row></x:sheetData>"
                         "<x:pageMargins left=\"0.7\"/></x:worksheet>",
                     "<si><t>zero</t></si><si><t>one</t></si>"),
       Path::kBatches},
      {"prefixed shared strings",
       testing::Replace(Book("<row><c t=\"s\"><v>1</v></c></row>", "<si/>"), "xl/sharedStrings.xml",
                        "<s:sst xmlns:s=\"" + kNs + "\"><s:si><s:t>a</s:t></s:si><s:si><s:r><s:t>b</s:t></s:r></s:si></s:sst>"),
       Path::kBatches},
      {"indented sheet",
       BookWithSheet("<?xml version=\"1.0\"?>\n<worksheet xmlns=\"" + kNs +
                     "\">\n  <sheetData>\n    <row r=\"1\">\n      <c r=\"A1\" t=\"inlineStr\">\n        <is>\n"
                     "          <t>x</t>\n        </is>\n      </c>\n      <c r=\"B1\">\n        <v>2</v>\n      </c>\n"
                     "    </row>\n  </sheetData>\n</worksheet>\n"),
       Path::kBatches},
      {"byte order mark and a sheet without rows",
       BookWithSheet("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?><worksheet xmlns=\"" + kNs +
                     "\"><sheetData/></worksheet>"),
       Path::kBatches},
      {"comments and processing instructions between rows and in texts",
       Book("<row><c t=\"inlineStr\"><is><t>a<!-- x -->b<?pi y?>c</t></is></c></row><!-- between -->"
            "<?pi between?><row><c><v>1</v></c></row>"),
       Path::kBatches},
      {"row longer than a batch may grow",
       Book("<row><c><v>1</v></c></row><row><c t=\"inlineStr\"><is><t>" + std::string(9 << 20, 'y') +
            "</t></is></c></row>"),
       Path::kFallsBack},
      {"comment holding an end tag where the batch is cut",
       Book("<row><c><v>1</v></c></row><!-- </row> <row><c><v>2</v></c></row> -->"), Path::kFallsBackWhereCut},
      {"CDATA section in a text", Book("<row><c t=\"inlineStr\"><is><t><![CDATA[<b>&x]]></t></is></c></row>"),
       Path::kFallsBack},
      {"CDATA section holding an end tag", Book("<row><c><v>1</v></c></row><row><c t=\"str\"><v><![CDATA[</row>]]></v></c></row>"),
       Path::kFallsBack},
      {"comment before the sheet data",
       BookWithSheet("<worksheet xmlns=\"" + kNs + "\"><!-- <sheetData> --><sheetData><row><c><v>1</v></c></row>"
                     "</sheetData></worksheet>"),
       Path::kFallsBack},
      {"an encoding other than UTF-8",
       BookWithSheet("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><worksheet xmlns=\"" + kNs +
                     "\"><sheetData><row><c t=\"inlineStr\"><is><t>caf\xE9</t></is></c></row></sheetData></worksheet>"),
       Path::kFallsBack},
      {"shared strings with CDATA", Book("<row><c t=\"s\"><v>0</v></c></row>", "<si><t><![CDATA[&]]></t></si>"),
       Path::kFallsBack},
      {"cell reference past the sheet after many rows", Book(ManyRows(200) + "<row><c r=\"XFE9\"/></row>"),
       Path::kFallsBack},
      {"unknown shared string", Book(ManyRows(50) + "<row><c t=\"s\"><v>7</v></c></row>", "<si/><si/><si/>"),
       Path::kFallsBack},
      {"mismatched end tag among the rows", Book(ManyRows(100) + "<row><c><v>1</v></row></c>"), Path::kFallsBack},
      {"sheet data never closed",
       BookWithSheet("<worksheet xmlns=\"" + kNs + "\"><sheetData><row><c><v>1</v></c></row></worksheet>"),
       Path::kFallsBack},
      {"malformed UTF-8 in an inline string",
       Book(ManyRows(50) + "<row><c t=\"inlineStr\"><is><t>a\xC3(b</t></is></c></row>", strings),
       Path::kFallsBack},
      {"malformed UTF-8 in a shared string", Book("<row><c t=\"s\"><v>0</v></c></row>", "<si><t>\xED\xA0\x80</t></si>"),
       Path::kFallsBack},
      {"trailer not well-formed",
       BookWithSheet("<worksheet xmlns=\"" + kNs + "\"><sheetData><row><c><v>1</v></c></row></sheetData><a></worksheet>"),
       Path::kFallsBack},
  };
}

// Puts all that is compared into one text, so a single check covers the used range, the row
// numbers, the lines and the cells, and a mismatch shows both tables in full. A table with one row
// could give "used 1..1", then "1/1: [a] []". The brackets keep empty cells and outer spaces
// visible.
std::string Describe(const TableRows& table) {
  std::string out = "used " + std::to_string(table.firstUsedRow) + ".." + std::to_string(table.lastUsedRow) + "\n";
  for (std::size_t i = 0; i < table.rows.size(); ++i) {
    out += std::to_string(table.rows[i].number) + "/" + std::to_string(table.rows[i].line) + ":";
    for (const std::u16string& cell : table.Texts(i)) out += " [" + common::ToUtf8(cell) + "]";
    out += "\n";
  }
  return out;
}

class XmlBatchesTest : public testing::ScratchFolderTest {};

TEST_F(XmlBatchesTest, BatchesReadEverySheetAsTheStreamingReaderDoes) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string path = Scratch("book.xlsx");
    testing::WriteZip(path, c.parts);
    TableRows expected;
    XlsxReadOptions streaming;
    // The streaming result is the yardstick for the sizes below, and for broken sheets its failure
    // is what they must match.
    streaming.streamingOnly = true;
    WorkbookStatus expectedStatus = ReadXlsxActiveSheet(path, "book.xlsx", 5, expected, streaming);
    // One byte forces a cut after the first item that can be completed, 100 and 4096 cut at less
    // regular places, and the last is the size used when none is set.
    for (std::size_t batchBytes : {std::size_t{1}, std::size_t{100}, std::size_t{4096}, XlsxReadOptions().batchBytes}) {
      SCOPED_TRACE("batches of " + std::to_string(batchBytes) + " bytes");
      // Reset for each size, because the flag tells about one read and its expected value can
      // depend on the size.
      bool fellBack = false;
      XlsxReadOptions batched;
      batched.batchBytes = batchBytes;
      batched.fellBack = &fellBack;
      TableRows table;
      WorkbookStatus status = ReadXlsxActiveSheet(path, "book.xlsx", 5, table, batched);
      // The comparison is made for failures as well: code, message and the table left behind must
      // agree, so a caller cannot tell which parser did the work.
      EXPECT_EQ(status.code, expectedStatus.code);
      EXPECT_EQ(common::ToUtf8(status.message), common::ToUtf8(expectedStatus.message));
      EXPECT_EQ(Describe(table), Describe(expected));
      // For a comment with an end tag inside, falling back depends on where the cut lands. It is
      // certain at one byte and left open at the other sizes, where just the result is checked.
      if (c.path != Path::kFallsBackWhereCut) {
        EXPECT_EQ(fellBack, c.path == Path::kFallsBack);
      } else if (batchBytes == 1) {
        EXPECT_TRUE(fellBack);
      }
    }
  }
}

// A comment holding an item's end tag is harmless inside a batch and safe
// wherever the cut falls: a batch ending inside it is refused by pugixml.
TEST_F(XmlBatchesTest, EveryCutThroughACommentIsSafe) {
  std::string rows;
  // A single-digit row takes 32 bytes and its comment 15, so the pattern repeats every 47 bytes,
  // or 49 from row 10 on. The comment holds a false </row> that a search for end tags would stop
  // at.
  for (int r = 1; r <= 30; ++r)
    rows += "<row r=\"" + std::to_string(r) + "\"><c><v>" + std::to_string(r) + "</v></c></row><!-- </row> -->";
  const std::string path = Scratch("book.xlsx");
  testing::WriteZip(path, Book(rows));
  TableRows expected;
  XlsxReadOptions streaming;
  streaming.streamingOnly = true;
  // Reading and count are asserted first: if the reference itself were empty or had failed, the
  // comparisons below would prove little.
  ASSERT_TRUE(ReadXlsxActiveSheet(path, "book.xlsx", 1, expected, streaming).ok());
  ASSERT_EQ(expected.rows.size(), 30u);
  // Sizes up to 119 reach beyond two rows with their comments, so the cut is tried at each offset
  // within a row and within a comment.
  for (std::size_t batchBytes = 1; batchBytes < 120; ++batchBytes) {
    XlsxReadOptions batched;
    batched.batchBytes = batchBytes;
    TableRows table;
    // The read must succeed at each size, whether the batches got through or the streaming reader
    // took over.
    ASSERT_TRUE(ReadXlsxActiveSheet(path, "book.xlsx", 1, table, batched).ok()) << batchBytes;
    EXPECT_EQ(Describe(table), Describe(expected)) << batchBytes;
  }
}

std::string WithPrefix(std::string xml, const std::string& prefix) {
  // The search goes on from the same place, which also finds a marker that moves up when the
  // prefix is empty. With "x:" the text <{P}row> becomes <x:row>, and with an empty prefix <row>.
  // The prefix must not contain the marker itself, or the loop would not end.
  for (std::size_t at = xml.find("{P}"); at != std::string::npos; at = xml.find("{P}", at)) xml.replace(at, 3, prefix);
  return xml;
}

// Random sheets of every feature at once (cells of every kind, comments and
// processing instructions holding end tags, CDATA now and then, prefixes,
// indentation), each read both ways at random batch sizes.
TEST_F(XmlBatchesTest, RandomSheetsReadAlikeBothWays) {
  // None of the cells has a reference, so any mix of them is valid in any order and their columns
  // follow from counting.
  const std::vector<std::string> cells = {
      "<{P}c t=\"inlineStr\"><{P}is><{P}t>t&amp;&#x4E2D;&lt;</{P}t></{P}is></{P}c>",
      "<{P}c><{P}v>123</{P}v></{P}c>",
      "<{P}c><{P}v>1.5</{P}v></{P}c>",
      "<{P}c t=\"s\"><{P}v>0</{P}v></{P}c>",
      "<{P}c t=\"s\"><{P}v>1</{P}v></{P}c>",
      "<{P}c t=\"b\"><{P}v>0</{P}v></{P}c>",
      "<{P}c/>",
      "<{P}c t=\"inlineStr\"><{P}is><{P}r><{P}t xml:space=\"preserve\"> a </{P}t></{P}r><{P}r><{P}rPr/><{P}t>b</{P}t>"
      "</{P}r></{P}is></{P}c>",
      "<{P}c t=\"str\"><{P}f>A1</{P}f><{P}v>cached</{P}v></{P}c>",
      "<{P}c t=\"e\"><{P}v>#REF!</{P}v></{P}c>",
      "<{P}c t=\"inlineStr\"><{P}is><{P}t xml:space=\"preserve\">  </{P}t></{P}is></{P}c>",
  };
  // Seven of the eleven entries are empty, so most rows follow each other directly. The last entry
  // is the awkward one, a comment with an end tag that is not real.
  const std::vector<std::string> between = {"", "", "", "", "", "", "", "\n  ", "<!-- c -->", "<?pi x?>",
                                            "<!-- </{P}row> -->"};
  // Rare: each makes a cut unsafe somewhere or sends the sheet to the
  // streaming reader.
  const std::vector<std::string> rare = {
      "<{P}c t=\"str\"><{P}v><![CDATA[x</{P}row>]]></{P}v></{P}c>",
      "<{P}c t=\"inlineStr\"><{P}is><{P}t>a\r\nb<!-- </{P}row> -->c<?pi </{P}row>?></{P}t></{P}is></{P}c>"};
  // The seed is fixed and the generator's sequence is laid down by the C++ standard, so each run
  // tries the same sheets and a failure can be repeated.
  std::mt19937 random(20261216);
  // Gives 0 to n - 1, so n must not be zero. A plain remainder is used because the standard
  // distributions may give different numbers from one library to another.
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  for (int sheet = 0; sheet < 60; ++sheet) {
    const std::string prefix = pick(3) == 0 ? "x:" : "";
    std::string rows;
    int rowNumber = 0;
    const int rowCount = 1 + static_cast<int>(pick(40));
    for (int r = 0; r < rowCount; ++r) {
      // The number goes up by 1, and one time in four by up to 4 more, which leaves gaps between
      // rows.
      rowNumber += 1 + static_cast<int>(pick(4) == 0 ? pick(5) : 0);
      rows += between[pick(between.size())];
      // A third of the rows carry no number and are counted from the row before. Such a row may
      // land below rowNumber, but not above it, so the next number written is still higher and no
      // row appears twice.
      rows += pick(3) == 0 ? "<{P}row>" : "<{P}row r=\"" + std::to_string(rowNumber) + "\">";
      // Up to seven cells where five columns are read, so some rows reach beyond the range and
      // some are empty.
      const std::size_t cellCount = pick(8);
      // One cell in 200 is a rare one. Sheets average about 72 cells, so most have none and stay
      // with the batch reader as far as these are concerned.
      for (std::size_t c = 0; c < cellCount; ++c) rows += pick(200) == 0 ? rare[pick(rare.size())] : cells[pick(cells.size())];
      rows += "</{P}row>";
    }
    // The namespace has to be declared under the prefix in use, or as the default one without a
    // prefix, for the sheet to be well-formed.
    const std::string xmlns = prefix.empty() ? "xmlns" : "xmlns:x";
    const std::string sheetXml = WithPrefix("<?xml version=\"1.0\"?>\n<{P}worksheet " + xmlns + "=\"" + kNs +
                                                "\"><{P}sheetData>" + rows + "</{P}sheetData></{P}worksheet>",
                                            prefix);
    // The whole sheet goes into the failure report, since its content exists nowhere else.
    SCOPED_TRACE(sheetXml);
    const std::string path = Scratch("random.xlsx");
    // Just two shared strings are needed, as the cells refer to items 0 and 1; the second is made
    // of two runs.
    testing::WriteZip(path, BookWithSheet(sheetXml, "<si><t>zero</t></si><si><r><t>o</t></r><r><t>ne</t></r></si>"));
    TableRows expected;
    XlsxReadOptions streaming;
    streaming.streamingOnly = true;
    WorkbookStatus expectedStatus = ReadXlsxActiveSheet(path, "random.xlsx", 5, expected, streaming);
    // Up to 300 bytes cuts after a few cells or rows, up to 3000 after larger groups, and the
    // default size mostly takes the sheet in one piece. Braces evaluate their items from left to
    // right, which keeps the random sequence the same on each run.
    for (std::size_t batchBytes : {std::size_t{1} + pick(300), std::size_t{1} + pick(3000), XlsxReadOptions().batchBytes}) {
      XlsxReadOptions batched;
      batched.batchBytes = batchBytes;
      TableRows table;
      WorkbookStatus status = ReadXlsxActiveSheet(path, "random.xlsx", 5, table, batched);
      // Whether a sheet fell back is not checked here, as it depends on the random cut; what must
      // hold is that message and table are equal either way.
      EXPECT_EQ(common::ToUtf8(status.message), common::ToUtf8(expectedStatus.message)) << batchBytes;
      EXPECT_EQ(Describe(table), Describe(expected)) << batchBytes;
    }
  }
}

}  // namespace
}  // namespace workbook
