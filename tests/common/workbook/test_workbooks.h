// Helpers of the spreadsheet tests: workbooks assembled part by part (for the
// malformed ones no producer would write), a scratch folder per test, and
// the fixture folder built by make_fixtures.py.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/workbook/zip_archive.h"
#include "tests/support/scratch_folder.h"

namespace workbook::testing {

using Parts = std::vector<std::pair<std::string, std::string>>;

inline std::string FixturePath(const std::string& name) { return std::string(WORKBOOK_FIXTURE_DIR) + "/" + name; }

// Writes the parts in list order; the archive is complete only once Close has succeeded. A failed
// ASSERT returns from this helper alone: the test is marked failed, but its caller carries on with
// the next statement.
inline void WriteZip(const std::string& path, const Parts& parts) {
  ZipWriter writer;
  std::string error;
  ASSERT_TRUE(writer.Create(path, error)) << error;
  for (const auto& [name, data] : parts) ASSERT_TRUE(writer.Add(name, data, error)) << error;
  ASSERT_TRUE(writer.Close(error)) << error;
}

// Binary mode keeps the bytes as they are on disk, so results compare exactly. A file that cannot
// be opened gives an empty string, the same as an empty file.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces what the file held. The temporary stream is closed at the end of the statement, so the
// data can be read back, or the file run, right after the call.
inline void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

// The parts of a minimal workbook: one sheet per entry of sheetXml (the
// sheetData content), sheet activeTab active, optional shared strings.
inline Parts MinimalWorkbook(const std::vector<std::string>& sheetData, int activeTab = 0,
                             const std::string& sharedStrings = "") {
  const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  Parts parts;
  parts.emplace_back("[Content_Types].xml",
                     "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
  parts.emplace_back("_rels/.rels",
                     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                     "<Relationship Id=\"rId1\" Type=\"" + rel + "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                     "</Relationships>");
  // Sheets are numbered from 1: entry 0 becomes sheet S1 with rId1 and worksheets/sheet1.xml.
  // activeTab counts from 0, so activeTab 1 makes S2 the active sheet.
  std::string sheets, rels;
  for (std::size_t i = 0; i < sheetData.size(); ++i) {
    std::string n = std::to_string(i + 1);
    sheets += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
  }
  // The id rIdS cannot clash with the sheets' ids, which are rId and a number. The test is the
  // same as for the part itself below, so relationship and part come and go together.
  if (!sharedStrings.empty())
    rels += "<Relationship Id=\"rIdS\" Type=\"" + rel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
  parts.emplace_back("xl/workbook.xml", "<workbook xmlns=\"" + ns + "\" xmlns:r=\"" + rel +
                                            "\"><bookViews><workbookView activeTab=\"" +
                                            std::to_string(activeTab) + "\"/></bookViews><sheets>" + sheets +
                                            "</sheets></workbook>");
  parts.emplace_back("xl/_rels/workbook.xml.rels",
                     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + rels +
                         "</Relationships>");
  // The part names must follow the numbering of the relationship targets above, which are relative
  // to xl/. The sheet content goes in as raw XML, so a caller escapes its own text or leaves it
  // malformed on purpose.
  for (std::size_t i = 0; i < sheetData.size(); ++i)
    parts.emplace_back("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml",
                       "<worksheet xmlns=\"" + ns + "\"><sheetData>" + sheetData[i] + "</sheetData></worksheet>");
  if (!sharedStrings.empty())
    parts.emplace_back("xl/sharedStrings.xml", "<sst xmlns=\"" + ns + "\">" + sharedStrings + "</sst>");
  return parts;
}

// Works on its own copy, so one base workbook can serve several cases. A name that is not in the
// list changes nothing; no part is added.
inline Parts Replace(Parts parts, const std::string& name, const std::string& data) {
  for (auto& part : parts)
    if (part.first == name) part.second = data;
  return parts;
}

// Drops the part alone: relationships in other parts that point to it stay, which gives a workbook
// with a dangling reference.
inline Parts Without(Parts parts, const std::string& name) {
  std::erase_if(parts, [&](const auto& part) { return part.first == name; });
  return parts;
}

// A fresh folder per test, made current for the test's duration (the shared
// test-support scratch folder).
class ScratchFolderTest : public ::testing::Test {
 protected:
  // A fixture that overrides SetUp calls this one first, since Scratch and ScratchRoot dereference
  // the folder made here.
  void SetUp() override { m_scratch = std::make_unique<test_support::ScratchFolder>(test_support::ScratchFolder::Enter::kYes); }
  void TearDown() override { m_scratch.reset(); }
  std::string Scratch(const std::string& name) const { return m_scratch->Path(name).string(); }
  std::string ScratchRoot() const { return m_scratch->Root().string(); }

  std::unique_ptr<test_support::ScratchFolder> m_scratch;
};

}  // namespace workbook::testing
