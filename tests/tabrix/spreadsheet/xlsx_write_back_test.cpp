#include "tabrix/spreadsheet/xlsx_write_back.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "common/workbook/zip_archive.h"
#include "tabrix/spreadsheet/spreadsheet_commands.h"
#include "tabrix/table/table_history.h"
#include "tabrix/table/text_codec.h"

namespace tabrix {
namespace {

namespace fs = std::filesystem;

using Parts = std::map<std::string, std::string>;

Parts ReadParts(const fs::path& file) {
  workbook::ZipReader zip;
  EXPECT_TRUE(zip.Open(file.string(), "book").ok());
  Parts parts;
  for (const std::string& name : zip.Names()) EXPECT_TRUE(zip.Read(name, parts[name]).ok()) << name;
  return parts;
}

void WriteParts(const fs::path& file, const Parts& parts) {
  workbook::ZipWriter writer;
  std::string error;
  ASSERT_TRUE(writer.Create(file.string(), error)) << error;
  for (const auto& [name, data] : parts) ASSERT_TRUE(writer.Add(name, data, error)) << error;
  ASSERT_TRUE(writer.Close(error)) << error;
}

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class XlsxWriteBackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = fs::temp_directory_path() / ("tabrix_write_back_" + std::to_string(::getpid()));
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
    // The sample workbook with what a technician adds: a note in column F
    // and a second sheet (a part the table knows nothing of).
    Parts parts = ReadParts(fs::path(TABRIX_SOURCE_DIR) / "samples" / "devices.xlsx");
    std::string& sheet = parts.at("xl/worksheets/sheet1.xml");
    const std::string rowEnd = "</c></row><row r=\"3\">";
    const std::size_t at = sheet.find(rowEnd);
    ASSERT_NE(at, std::string::npos);
    sheet.insert(at + 4, "<c r=\"F2\" t=\"inlineStr\"><is><t>note beside row 2</t></is></c>");
    parts["xl/worksheets/sheet2.xml"] = "<worksheet>施工记录</worksheet>";
    m_book = m_folder / "book.xlsx";
    WriteParts(m_book, parts);
    ASSERT_TRUE(ImportWorkbook(m_book.string(), m_saved, {}).ok());
  }
  void TearDown() override { fs::remove_all(m_folder); }

  fs::path m_folder;
  fs::path m_book;
  DeviceTable m_saved;
};

TEST_F(XlsxWriteBackTest, WritesOnlyChangedCellsAndKeepsEveryOtherPart) {
  const Parts before = ReadParts(m_book);
  const std::string originalBytes = Bytes(m_book);
  DeviceTable now = m_saved;
  now.SetCellText(1, kColumnName, u"管理员机（新）");
  now.SetCellText(3, kColumnIp, u"");
  const int added = InsertPlaceholderRow(now);
  now.SetCellText(added, kColumnIp, u"10.0.0.1");

  const workbook::WorkbookStatus status = WriteBackXlsx(m_book.string(), m_saved, now);
  ASSERT_TRUE(status.ok()) << ToUtf8(status.message);
  const Parts after = ReadParts(m_book);
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [name, data] : before) {
    if (name == "xl/worksheets/sheet1.xml") continue;
    EXPECT_EQ(after.at(name), data) << name;
  }
  const std::string& sheet = after.at("xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet.find("note beside row 2"), std::string::npos);
  EXPECT_NE(sheet.find("<dimension ref=\"A1:E11\"/>"), std::string::npos);
  // Unchanged cells keep their style and text as they were.
  EXPECT_NE(sheet.find("<c r=\"A1\" s=\"1\" t=\"inlineStr\"><is><t>6010000001</t></is></c>"),
            std::string::npos);
  EXPECT_EQ(Bytes(m_folder / "book.xlsx.bak"), originalBytes);

  DeviceTable reread;
  ASSERT_TRUE(ImportWorkbook(m_book.string(), reread, {}).ok());
  EXPECT_EQ(reread.RowCount(), now.RowCount());
  for (int r = 0; r < now.RowCount(); ++r)
    for (int c = kColumnDeviceNumber; c < kDeviceColumnCount; ++c)
      EXPECT_EQ(reread.CellText(r, c), now.CellText(r, c)) << r << "," << c;
}

TEST_F(XlsxWriteBackTest, RowsThatMovedAreRefusedAndTheFileStays) {
  const std::string originalBytes = Bytes(m_book);
  DeviceTable now = m_saved;
  DeleteSelectedRows(now, {0});
  const workbook::WorkbookStatus status = WriteBackXlsx(m_book.string(), m_saved, now);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(Bytes(m_book), originalBytes);
  EXPECT_FALSE(fs::exists(m_folder / "book.xlsx.bak"));
}

}  // namespace
}  // namespace tabrix
