/*
 * Checks the path from the bytes of a document file to the values in it: loading turns
 * little-endian 16-bit text into upper-case units, scanning cuts elements out of that text, and
 * two readers turn content into integers and addresses. Scanning works on zero-terminated text,
 * and the caller moves on by itself: FindElement hands back the position after the closing tag,
 * NextChildElement a distance to add. The load tests go through a real file in a scratch folder,
 * the others work on literals.
 */
#include "tabrix/engine/document.h"

#include <gtest/gtest.h>

#include "tabrix/table/text_codec.h"
#include "tests/tabrix/engine/engine_test_support.h"

namespace tabrix {
namespace {

using testing::DocumentBytes;
using test_support::ScratchFolder;
using testing::WriteFile;

// Goes through a file because the loader takes a path; the folder must be entered before the
// relative name is used. The reported length counts file bytes, not 16-bit units, so it includes
// an odd last byte that the text drops.
std::u16string Load(const std::string& bytes) {
  ScratchFolder folder{ScratchFolder::Enter::kYes};
  WriteFile("test.xml", bytes);
  std::u16string text;
  size_t length = 0;
  EXPECT_TRUE(LoadDocumentText("test.xml", &text, &length));
  EXPECT_EQ(length, bytes.size());
  return text;
}

TEST(LoadDocumentTextTest, MissingFileFails) {
  ScratchFolder folder{ScratchFolder::Enter::kYes};
  std::u16string text;
  size_t length = 0;
  EXPECT_FALSE(LoadDocumentText("test.xml", &text, &length));
}

// The added x has no partner byte and so forms no unit. The opening brace follows z directly in
// the code table, so a fold range one too long would turn it into a square bracket.
TEST(LoadDocumentTextTest, FoldsOnlyLatinLowerCaseAndDropsOddByte) {
  const std::u16string text = Load(DocumentBytes("<name>ab z名{}</name>", false) + "x");
  EXPECT_EQ(text, u"<NAME>AB Z名{}</NAME>");
}

TEST(LoadDocumentTextTest, ByteOrderMarkIsNeverMatched) {
  for (bool bom : {true, false}) {
    const std::u16string text = Load(DocumentBytes("<IPID>7</IPID>", bom));
    std::u16string content;
    ASSERT_NE(FindElement(text.c_str(), u"IPID", &content), nullptr) << bom;
    EXPECT_EQ(content, u"7");
  }
}

// Each pair of 8-bit characters merges into one unit: the opening bracket 0x3C and T 0x54 become
// 0x543C, so no tag is left to match. A failed search must leave content as it was.
TEST(LoadDocumentTextTest, Utf8DocumentHasNoElement) {
  const std::u16string text = Load("<TABRIX><NETITEM></NETITEM></TABRIX>");
  std::u16string content = u"untouched";
  EXPECT_EQ(FindElement(text.c_str(), u"TABRIX", &content), nullptr);
  EXPECT_EQ(content, u"untouched");
}

// In a row with found false, content is filler that the loop does not compare.
struct FindCase {
  const char* name;
  std::u16string text;
  std::u16string element;
  bool found;
  std::u16string content;
};

// A tag matches only when the name fills the brackets exactly. Nesting is not counted, so the
// closing tag of an inner element also ends an outer one of the same name.
TEST(FindElementTest, MatchesExactTagsOnly) {
  const FindCase cases[] = {
      {"plain", u"x<A>1</A>y", u"A", true, u"1"},
      {"AREA is not AREAHOST", u"<AREAHOST></AREAHOST><AREANAME>N</AREANAME>", u"AREA", false, u""},
      {"NAME is not NAMECHAIN", u"<NAMECHAIN>FALSE</NAMECHAIN><NAME>X</NAME>", u"NAME", true, u"X"},
      {"attribute hides tag", u"<NETITEM ID=\"1\">a</NETITEM>", u"NETITEM", false, u""},
      {"self-closing", u"<NAME/>", u"NAME", false, u""},
      {"blank inside brackets", u"< NAME>a</NAME>", u"NAME", false, u""},
      {"no closing tag", u"<A>1", u"A", false, u""},
      {"first closing tag ends it", u"<A><A>1</A>2</A>", u"A", true, u"<A>1"},
      {"empty content", u"<A></A>", u"A", true, u""},
      {"zero unit ends the text", std::u16string(u"<A>1") + u'\0' + u"</A>", u"A", false, u""},
  };
  for (const FindCase& c : cases) {
    std::u16string content;
    const char16_t* end = FindElement(c.text.c_str(), c.element, &content);
    EXPECT_EQ(end != nullptr, c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(content, c.content) << c.name;
    }
  }
}

// The position returned lies behind the closing tag, so the dashes are skipped on the next search.
// The third M is never closed, which gives null and ends the loop.
TEST(FindElementTest, RepeatedElementsReadInOrderFromReturnedPosition) {
  const std::u16string text = u"<M>1</M>--<M>2</M><M>3";
  std::u16string content;
  std::u16string seen;
  const char16_t* pos = text.c_str();
  while ((pos = FindElement(pos, u"M", &content)) != nullptr) seen += content + u",";
  EXPECT_EQ(seen, u"1,2,");
}

// The only closing tag pairs with the first opening tag, so the content holds both IPIDs and the
// search finds the 1. Nothing is left behind that tag for a second MANUAL.
TEST(FindElementTest, UnclosedManualSwallowsTheNextOne) {
  const std::u16string text =
      u"<MANUAL><IPID>1</IPID><MANUAL><IPID>2</IPID></MANUAL><X></X>";
  std::u16string manual;
  const char16_t* pos = FindElement(text.c_str(), u"MANUAL", &manual);
  ASSERT_NE(pos, nullptr);
  std::u16string ipid;
  FindElement(manual.c_str(), u"IPID", &ipid);
  EXPECT_EQ(ipid, u"1");
  EXPECT_EQ(FindElement(pos, u"MANUAL", &manual), nullptr);
}

TEST(NextChildElementTest, ReadsFreeNamedChildrenAndStopsAtFaults) {
  const std::u16string text = u"\r\n<A01>东区</A01> <B0102>X</B0102><BAD>open";
  const char16_t* pos = text.c_str();
  std::u16string name;
  std::u16string content;
  size_t advance = 0;
  ASSERT_TRUE(NextChildElement(pos, &name, &content, &advance));
  EXPECT_EQ(name, u"A01");
  EXPECT_EQ(content, u"东区");
  // The advance counts from pos and includes skipped blanks: CR LF is 2, then 5 for the opening
  // tag, 2 for the content and 6 for the closing tag.
  EXPECT_EQ(advance, 2u + 13u);
  pos += advance;
  ASSERT_TRUE(NextChildElement(pos, &name, &content, &advance));
  EXPECT_EQ(name, u"B0102");
  EXPECT_EQ(content, u"X");
  pos += advance;
  EXPECT_FALSE(NextChildElement(pos, &name, &content, &advance));
}

TEST(NextChildElementTest, TagNameLimitIs28) {
  const std::u16string ok(28, u'N');
  const std::u16string tooLong(29, u'N');
  std::u16string name;
  std::u16string content;
  size_t advance = 0;
  const std::u16string a = u"<" + ok + u">v</" + ok + u">";
  EXPECT_TRUE(NextChildElement(a.c_str(), &name, &content, &advance));
  const std::u16string b = u"<" + tooLong + u">v</" + tooLong + u">";
  EXPECT_FALSE(NextChildElement(b.c_str(), &name, &content, &advance));
}

// Reading stops at the first character that does not fit, and no digits give 0. Values are clamped
// to 32 bits, even where long is wider.
TEST(ValueFormsTest, IntegersReadLikeWcstol) {
  const std::pair<std::u16string, int32_t> cases[] = {
      {u"12", 12},          {u"  \t-7x", -7},        {u"+3", 3},
      {u"", 0},             {u"abc", 0},             {u"0012", 12},
      {u"99999999999", 2147483647}, {u"-99999999999", -2147483647 - 1},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(ParseInteger(text), value) << ToUtf8(text);
}

// The first octet lands in the top byte, whatever the byte order of the machine. Text that is no
// address gives all bits set.
TEST(ValueFormsTest, AddressesReadLikeInetAddr) {
  const std::pair<std::u16string, uint32_t> cases[] = {
      {u"192.168.1.10", 0xC0A8010A},
      {u"10.0.0.1", 0x0A000001},
      {u"", 0xFFFFFFFF},
      {u"300.1.1.1", 0xFFFFFFFF},
      {u"192.168.1.1    junk", 0xC0A80101},  // text after blank is ignored
      {u"192.168.100.1001", 0xC0A86464},     // cut to 15 characters: "192.168.100.100"
  };
  for (const auto& [text, value] : cases) {
    EXPECT_EQ(ParseAddress(text), value) << ToUtf8(text);
  }
}

}  // namespace
}  // namespace tabrix
