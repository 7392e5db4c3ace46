#include "tabrix/spreadsheet/xlsx_write_back.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/platform/atomic_file.h"
#include "common/platform/file_open.h"
#include "common/workbook/temp_folder.h"
#include "common/workbook/xlsx_package.h"
#include "common/workbook/zip_archive.h"
#include "tabrix/table/text_codec.h"

namespace tabrix {
namespace {

using workbook::WorkbookError;
using workbook::WorkbookFailure;
using workbook::WorkbookStatus;

struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override {
    out.append(static_cast<const char*>(data), size);
  }
};

int RowNumberOf(const pugi::xml_node& row) { return row.attribute("r").as_int(0); }

// The <row> numbered `number`, created in order when missing.
pugi::xml_node RowNode(pugi::xml_node sheetData, int number) {
  pugi::xml_node before;
  for (pugi::xml_node row : sheetData.children()) {
    if (std::strcmp(workbook::LocalName(row), "row") != 0) continue;
    const int r = RowNumberOf(row);
    if (r == number) return row;
    if (r > number) {
      before = row;
      break;
    }
  }
  const std::string name = sheetData.first_child() ? sheetData.first_child().name() : "row";
  pugi::xml_node row = before ? sheetData.insert_child_before(name.c_str(), before)
                              : sheetData.append_child(name.c_str());
  row.append_attribute("r") = number;
  return row;
}

// The <c> of `column` (1-based) in `row`, created in column order when missing.
pugi::xml_node CellNode(pugi::xml_node row, int rowNumber, int column, const char* cellName) {
  pugi::xml_node before;
  for (pugi::xml_node cell : row.children()) {
    if (std::strcmp(workbook::LocalName(cell), "c") != 0) continue;
    int r = 0, c = 0;
    if (!workbook::ParseCellReference(cell.attribute("r").value(), r, c)) continue;
    if (c == column) return cell;
    if (c > column) {
      before = cell;
      break;
    }
  }
  pugi::xml_node cell = before ? row.insert_child_before(cellName, before) : row.append_child(cellName);
  cell.append_attribute("r") = workbook::CellReference(rowNumber, column).c_str();
  return cell;
}

// The element name with the prefix the sheet uses for its own elements.
std::string Named(const pugi::xml_node& like, const char* local) {
  const std::string name = like.name();
  const std::size_t colon = name.find(':');
  return colon == std::string::npos ? local : name.substr(0, colon + 1) + local;
}

void SetText(pugi::xml_node cell, const std::u16string& text) {
  while (cell.first_child()) cell.remove_child(cell.first_child());
  cell.remove_attribute("t");
  if (text.empty()) return;  // the cell keeps its style, loses its value
  cell.append_attribute("t") = "inlineStr";
  pugi::xml_node is = cell.append_child(Named(cell, "is").c_str());
  pugi::xml_node t = is.append_child(Named(cell, "t").c_str());
  t.append_attribute("xml:space") = "preserve";
  t.text().set(ToUtf8(text).c_str());
}

// Widens <dimension ref="A1:E10"> to cover the last row written.
void WidenDimension(pugi::xml_node worksheet, int lastRow) {
  pugi::xml_node dimension = workbook::ChildByLocalName(worksheet, "dimension");
  if (!dimension) return;
  const std::string ref = dimension.attribute("ref").value();
  const std::size_t colon = ref.find(':');
  const std::string end = colon == std::string::npos ? ref : ref.substr(colon + 1);
  int row = 0, column = 0;
  if (!workbook::ParseCellReference(end.c_str(), row, column) || row >= lastRow) return;
  const std::string start = colon == std::string::npos ? ref : ref.substr(0, colon);
  dimension.attribute("ref").set_value(
      (start + ":" + workbook::CellReference(lastRow, std::max(column, 5))).c_str());
}

}  // namespace

WorkbookStatus WriteBackXlsx(const std::string& path, const DeviceTable& saved,
                             const DeviceTable& now) {
  const std::string display = common::Utf8FromPath(common::PathFromUtf8(path).filename());
  if (now.RowCount() < saved.RowCount())
    return WorkbookFailure(WorkbookError::kWriteFailed, display + ": 行已移动，无法只写回修改的单元格");
  workbook::ZipReader zip;
  WorkbookStatus status = zip.Open(path, display);
  if (!status.ok()) return status;
  workbook::XlsxPackage package;
  status = workbook::LoadXlsxPackage(zip, display, package);
  if (!status.ok()) return status;
  const workbook::SheetEntry& sheet = package.sheets[package.activeTab];
  if (!sheet.worksheet || sheet.path.empty())
    return WorkbookFailure(WorkbookError::kMalformed, display + ": 活动工作表不是数据表");

  std::string sheetBytes;
  pugi::xml_document doc;
  status = workbook::ReadXmlPart(zip, sheet.path, display, sheetBytes, doc);
  if (!status.ok()) return status;
  pugi::xml_node worksheet = doc.document_element();
  pugi::xml_node sheetData = workbook::ChildByLocalName(worksheet, "sheetData");
  if (!sheetData) return WorkbookFailure(WorkbookError::kMalformed, display + ": 工作表没有数据区");

  int lastRow = 0;
  for (int r = 0; r < now.RowCount(); ++r) {
    for (int column = kColumnDeviceNumber; column < kDeviceColumnCount; ++column) {
      const std::u16string& text = now.CellText(r, column);
      if (text == saved.CellText(r, column)) continue;
      const int rowNumber = r + 1;
      const int sheetColumn = column;  // 编号 is column A (1)
      pugi::xml_node row = RowNode(sheetData, rowNumber);
      pugi::xml_node cell = CellNode(row, rowNumber, sheetColumn, Named(row, "c").c_str());
      if (workbook::ChildByLocalName(cell, "f"))
        return WorkbookFailure(WorkbookError::kWriteFailed,
                               display + ": 单元格 " + workbook::CellReference(rowNumber, sheetColumn) +
                                   " 含有公式，不能只写回它的文字");
      SetText(cell, text);
      lastRow = std::max(lastRow, rowNumber);
    }
  }
  WidenDimension(worksheet, lastRow);
  StringWriter sheetOut;
  doc.save(sheetOut, "", pugi::format_raw, pugi::encoding_utf8);

  // The new package: every part as it was, the sheet rewritten.
  workbook::TempFolder scratchFolder;  // removed, with the scratch package, on return
  std::string error;
  if (!scratchFolder.Create(error)) return WorkbookFailure(WorkbookError::kWriteFailed, display + ": " + error);
  const std::string scratch = scratchFolder.Path() + "/write-back.xlsx";
  workbook::ZipWriter writer;
  if (!writer.Create(scratch, error)) return WorkbookFailure(WorkbookError::kWriteFailed, error);
  for (const std::string& name : zip.Names()) {
    std::string data;
    if (name == sheet.path) {
      data = sheetOut.out;
    } else {
      status = zip.Read(name, data);
      if (!status.ok()) return status;
    }
    if (!writer.Add(name, std::move(data), error))
      return WorkbookFailure(WorkbookError::kWriteFailed, error);
  }
  if (!writer.Close(error)) return WorkbookFailure(WorkbookError::kWriteFailed, error);
  zip.Close();
  std::ifstream in(common::PathFromUtf8(scratch), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  std::error_code ec;
  std::filesystem::copy_file(common::PathFromUtf8(path), common::PathFromUtf8(path + ".bak"), std::filesystem::copy_options::overwrite_existing, ec);
  if (ec)
    return WorkbookFailure(WorkbookError::kWriteFailed, path + ".bak: " + ec.message());
  if (!common::WriteFileAtomically(common::PathFromUtf8(path), bytes, error))
    return WorkbookFailure(WorkbookError::kWriteFailed, error);
  return {};
}

}  // namespace tabrix
