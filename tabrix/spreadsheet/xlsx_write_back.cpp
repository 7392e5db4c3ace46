/*
 * Writes the table's changes into the workbook it came from and carries the other package parts
 * over unchanged. Rows are matched by identity between the saved and the present table; if any
 * sheet row would move or go, RowReferences first looks for content that depends on row positions
 * and the save is refused when it finds some. MoveRows then sets the final row order, and only
 * after that are differing cells edited. The new package is built in a scratch folder, read back,
 * and put in place of the original after a backup, so earlier failures leave the original
 * untouched.
 */
#include "tabrix/spreadsheet/xlsx_write_back.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <unordered_map>
#include <vector>

#include "common/platform/atomic_file.h"
#include "common/platform/file_open.h"
#include "common/platform/read_only_file.h"
#include "common/workbook/temp_folder.h"
#include "common/workbook/xlsx_package.h"
#include "common/workbook/zip_archive.h"
#include "tabrix/spreadsheet/workbook_file.h"
#include "tabrix/table/text_codec.h"

namespace tabrix {
namespace {

using workbook::WorkbookError;
using workbook::WorkbookFailure;
using workbook::WorkbookStatus;

// pugixml hands over its output in pieces, so each call appends.
struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override {
    out.append(static_cast<const char*>(data), size);
  }
};

int RowNumberOf(const pugi::xml_node& row) { return row.attribute("r").as_int(0); }

// The <row> numbered `number`, created in order when missing.
pugi::xml_node RowNode(pugi::xml_node sheetData, int number) {
  // Relies on the rows standing in ascending order, since the search stops at the first larger
  // number. With rows 1, 2 and 5, asking for 3 inserts before 5; asking for 7 appends.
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
  // The name is borrowed from an existing child so that a sheet written with a namespace prefix,
  // such as "x:row", gets a row with the same prefix.
  const std::string name = sheetData.first_child() ? sheetData.first_child().name() : "row";
  pugi::xml_node row = before ? sheetData.insert_child_before(name.c_str(), before)
                              : sheetData.append_child(name.c_str());
  row.append_attribute("r") = number;
  return row;
}

// The <c> of `column` (1-based) in `row`, created in column order when missing.
pugi::xml_node CellNode(pugi::xml_node row, int rowNumber, int column, const char* cellName) {
  // Works as RowNode does, with the column in place of the row number. Only the column of a
  // reference is compared, and a cell whose reference does not parse is passed over.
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
  // For a node "x:c" and the local name "is" this gives "x:is"; without a colon it gives plain
  // "is".
  const std::string name = like.name();
  const std::size_t colon = name.find(':');
  return colon == std::string::npos ? local : name.substr(0, colon + 1) + local;
}

void SetText(pugi::xml_node cell, const std::u16string& text) {
  while (cell.first_child()) cell.remove_child(cell.first_child());
  // The old type has to go in either case: left as "s" it would make a reader take the new content
  // for a shared-string index.
  cell.remove_attribute("t");
  if (text.empty()) return;  // the cell keeps its style, loses its value
  // An inline string keeps the change within the sheet part; the shared strings, which other cells
  // may use too, need no edit.
  cell.append_attribute("t") = "inlineStr";
  pugi::xml_node is = cell.append_child(Named(cell, "is").c_str());
  pugi::xml_node t = is.append_child(Named(cell, "t").c_str());
  // Without this attribute a reader may drop blanks at the start or end of the text.
  t.append_attribute("xml:space") = "preserve";
  t.text().set(ToUtf8(text).c_str());
}

// Widens <dimension ref="A1:E10"> to cover the last row written.
void WidenDimension(pugi::xml_node worksheet, int lastRow) {
  // Only ever extends: "A1:E10" with last row 12 becomes "A1:E12", and a lone "A1" with last row 3
  // becomes "A1:E3". The end column is raised to at least 5, the table's width. With nothing
  // written lastRow is 0 and the range stays.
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

bool IsNamed(const pugi::xml_node& node, const char* local) {
  return std::strcmp(workbook::LocalName(node), local) == 0;
}

// One <f> in any cell is enough; which rows the formula refers to is not examined.
bool HasFormula(const pugi::xml_node& worksheet) {
  for (pugi::xml_node row : workbook::ChildByLocalName(worksheet, "sheetData").children())
    for (pugi::xml_node cell : row.children())
      if (workbook::ChildByLocalName(cell, "f")) return true;
  return false;
}

// The last row of a range list such as "A1:B2 D4" (0 when none parses).
int LastRowOf(const std::string& ranges) {
  // Splitting at colons as well as blanks makes every corner a reference of its own: A1, B2 and D4
  // give rows 1, 2 and 4, so the result is 4.
  int last = 0;
  std::size_t start = 0;
  while (start < ranges.size()) {
    std::size_t end = ranges.find_first_of(" :", start);
    if (end == std::string::npos) end = ranges.size();
    int row = 0, column = 0;
    if (workbook::ParseCellReference(ranges.substr(start, end - start).c_str(), row, column))
      last = std::max(last, row);
    start = end + 1;
  }
  return last;
}

// What in the workbook names rows of the table's sheet by position, as the
// user knows it; empty when nothing does. Rows from firstMovedRow down move.
std::string RowReferences(workbook::ZipReader& zip, const workbook::XlsxPackage& package,
                          const pugi::xml_node& worksheet, int firstMovedRow,
                          const std::string& display, WorkbookStatus& status) {
  // An empty result also comes back when a part could not be read, so the caller has to look at
  // status before trusting it. The tests lean towards refusing: a needless refusal costs the user
  // a save, a missed reference would leave the workbook pointing at the wrong rows.
  if (HasFormula(worksheet)) return "公式";
  for (pugi::xml_node child : worksheet.children()) {
    if (IsNamed(child, "mergeCells")) {
      // Merged cells that end above the first moved row keep their place: a merge A1:E1 does no
      // harm when row 2 is the first to move.
      for (pugi::xml_node merge : child.children())
        if (LastRowOf(merge.attribute("ref").value()) >= firstMovedRow) return "跨越移动行的合并单元格";
      continue;
    }
    static const struct {
      const char* element;
      const char* words;
    } kPositional[] = {
        {"autoFilter", "筛选"},        {"sortState", "排序区域"},
        {"dataValidations", "数据验证"}, {"conditionalFormatting", "条件格式"},
        {"hyperlinks", "超链接"},       {"tableParts", "表格（列表）"},
        {"drawing", "图片或图表"},      {"legacyDrawing", "批注"},
    };
    // The presence of such an element is enough, whichever rows it covers.
    for (const auto& positional : kPositional)
      if (IsNamed(child, positional.element)) return positional.words;
  }
  const workbook::SheetEntry& active = package.sheets[package.activeTab];
  for (const workbook::SheetEntry& sheet : package.sheets) {
    // The active sheet was examined above, and entries that are no worksheets have no cells to
    // search.
    if (!sheet.worksheet || sheet.path.empty() || sheet.path == active.path) continue;
    std::string bytes;
    pugi::xml_document other;
    status = workbook::ReadXmlPart(zip, sheet.path, display, bytes, other);
    if (!status.ok()) return {};
    // Any formula on another sheet counts, whether or not it names this one.
    if (HasFormula(other.document_element())) return "其他工作表“" + sheet.name + "”中的公式";
  }
  std::string bytes;
  pugi::xml_document book;
  status = workbook::ReadXmlPart(zip, package.workbookPath, display, bytes, book);
  if (!status.ok()) return {};
  if (pugi::xml_node names = workbook::ChildByLocalName(book.document_element(), "definedNames")) {
    for (pugi::xml_node name : names.children()) {
      // A name counts when its scope is the active sheet or when its text contains the sheet's
      // name. This is a plain substring search, so "Sheet10" also counts for "Sheet1".
      const pugi::xml_attribute local = name.attribute("localSheetId");
      if ((local && local.as_int(-1) == package.activeTab) ||
          std::string(name.text().get()).find(active.name) != std::string::npos)
        return std::string("定义的名称“") + name.attribute("name").value() + "”";
    }
  }
  // Charts and pivot caches are not parsed; finding the sheet's name among their bytes is enough
  // to refuse.
  for (const std::string& part : zip.Names()) {
    if (part.rfind("xl/charts/", 0) != 0 && part.rfind("xl/pivotCache/", 0) != 0) continue;
    std::string data;
    status = zip.Read(part, data);
    if (!status.ok()) return {};
    if (data.find(active.name) != std::string::npos) return "引用本表的图表或数据透视表";
  }
  return {};
}

// Gives every row node and its cells the row number `number`.
void Renumber(pugi::xml_node row, int number) {
  // Cell references repeat the row number, so both have to change together: moving row 7 to 5
  // turns B7 into B5.
  row.attribute("r").set_value(number);
  for (pugi::xml_node cell : row.children()) {
    pugi::xml_attribute ref = cell.attribute("r");
    int r = 0, column = 0;
    if (ref && workbook::ParseCellReference(ref.value(), r, column))
      ref.set_value(workbook::CellReference(number, column).c_str());
  }
}

// Lays the sheet rows out as the table now is: the row of table row i is
// the sheet row its device came from (origin[i], 0-based, -1 for a new
// device), rows of deleted devices go, rows below the table shift by as many
// rows as the table grew or shrank.
void MoveRows(pugi::xml_node sheetData, const std::vector<int>& origin, int savedRows) {
  // Ordered by row number, which upper_bound below depends on. Rows are taken out as they find a
  // place, so what remains at the end is what has to go.
  std::map<int, pugi::xml_node> byNumber;
  for (pugi::xml_node row : sheetData.children())
    if (IsNamed(row, "row")) byNumber[RowNumberOf(row)] = row;
  // Filled in the order of the final numbers: table rows first, then the rows below them.
  std::vector<std::pair<pugi::xml_node, int>> kept;
  for (std::size_t i = 0; i < origin.size(); ++i) {
    // A new device has no row to move; RowNode creates one later, when a text is written into it.
    if (origin[i] < 0) continue;
    const auto found = byNumber.find(origin[i] + 1);
    if (found == byNumber.end()) continue;
    kept.emplace_back(found->second, static_cast<int>(i) + 1);
    byNumber.erase(found);
  }
  // With 10 saved rows and 8 now, the shift is -2 and sheet row 11 becomes 9. The first number
  // after the table is thus one more than the present row count, so shifted rows cannot collide
  // with table rows.
  const int shift = static_cast<int>(origin.size()) - savedRows;
  for (auto it = byNumber.upper_bound(savedRows); it != byNumber.end();) {
    kept.emplace_back(it->second, it->first + shift);
    it = byNumber.erase(it);
  }
  // Moving each row to the end in turn leaves them in ascending order, which RowNode's search
  // needs.
  for (const auto& [row, number] : kept) {
    Renumber(row, number);
    sheetData.append_move(row);
  }
  // Still in the map are rows numbered savedRows or less that no present device claimed.
  for (const auto& [number, row] : byNumber) sheetData.remove_child(row);
}

}  // namespace

WorkbookStatus WriteBackXlsx(const std::string& path, const DeviceTable& saved,
                             const DeviceTable& now) {
  return WriteBackXlsx(path, saved, now, common::ReadWholeFile);
}

// saved must be the table as the workbook holds it, with table row s on sheet row s + 1. Changes
// are found against saved and not against the file's cells, so a cell the user did not change is
// left alone whatever the file has there.
WorkbookStatus WriteBackXlsx(const std::string& path, const DeviceTable& saved,
                             const DeviceTable& now, const PackageReader& readBack) {
  const std::string display = common::Utf8FromPath(common::PathFromUtf8(path).filename());
  // Where each row of the table was in the workbook: by identity, not by
  // position. A second row with the same identity is taken as new.
  std::unordered_map<std::uint64_t, int> savedIndex;
  // emplace ignores a key that is already there, so of several saved rows with one identity the
  // first counts.
  for (int s = 0; s < saved.RowCount(); ++s) savedIndex.emplace(saved.RowIdentity(s), s);
  std::vector<int> origin(now.RowCount(), -1);
  std::vector<char> present(saved.RowCount(), 0);
  for (int r = 0; r < now.RowCount(); ++r) {
    const auto found = savedIndex.find(now.RowIdentity(r));
    if (found == savedIndex.end() || present[found->second]) continue;
    origin[r] = found->second;
    present[found->second] = 1;
  }
  // The first sheet row (1-based) whose number changes or which goes; 0: none.
  int firstMovedRow = 0;
  // Keeps the smallest row reported; 0 can mean none because sheet rows start at 1.
  auto moved = [&firstMovedRow](int row) {
    firstMovedRow = firstMovedRow == 0 ? row : std::min(firstMovedRow, row);
  };
  // Both the old and the new place are affected, so the upper one counts: swapping the first two
  // rows gives origin {1, 0} and reports row 1.
  for (int r = 0; r < now.RowCount(); ++r)
    if (origin[r] >= 0 && origin[r] != r) moved(std::min(r, origin[r]) + 1);
  // A deleted device frees its own sheet row, and the rows below it move up.
  for (int s = 0; s < saved.RowCount(); ++s)
    if (!present[s]) moved(s + 1);
  // A device inserted above the end pushes the rows below it down; devices
  // appended after the last one move nothing (they take the rows below).
  for (int r = 0; r < std::min(now.RowCount(), saved.RowCount()); ++r)
    if (origin[r] < 0) moved(r + 1);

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

  if (firstMovedRow > 0) {
    // RowReferences has to see the sheet before MoveRows changes it, since firstMovedRow refers to
    // the old layout.
    const std::string what = RowReferences(zip, package, worksheet, firstMovedRow, display, status);
    if (!status.ok()) return status;
    if (!what.empty())
      return WorkbookFailure(WorkbookError::kRowsReferenced,
                             display + "：工作簿中有按位置引用行的内容（" + what +
                                 "），删除、插入或排序了行之后不能写回原文件。");
    // Comes before the cell edits, which address rows by their final numbers.
    MoveRows(sheetData, origin, saved.RowCount());
  }

  int lastRow = 0;
  static const std::u16string kNothing;
  for (int r = 0; r < now.RowCount(); ++r) {
    for (int column = kColumnDeviceNumber; column < kDeviceColumnCount; ++column) {
      const std::u16string_view text = now.CellText(r, column);
      // An existing device is compared with the row it came from, even if it has moved; a new one
      // with the empty text, so only its filled columns are written.
      if (text == (origin[r] >= 0 ? saved.CellText(origin[r], column) : kNothing)) continue;
      const int rowNumber = r + 1;
      const int sheetColumn = column;  // 编号 is column A (1)
      pugi::xml_node row = RowNode(sheetData, rowNumber);
      pugi::xml_node cell = CellNode(row, rowNumber, sheetColumn, Named(row, "c").c_str());
      // Replacing the text would silently remove the formula. Refusing halfway is harmless, since
      // the edits so far exist only in memory.
      if (workbook::ChildByLocalName(cell, "f"))
        return WorkbookFailure(WorkbookError::kWriteFailed,
                               display + ": 单元格 " + workbook::CellReference(rowNumber, sheetColumn) +
                                   " 含有公式，不能只写回它的文字");
      SetText(cell, std::u16string(text));
      lastRow = std::max(lastRow, rowNumber);
    }
  }
  WidenDimension(worksheet, lastRow);
  StringWriter sheetOut;
  // Raw format adds no indentation or line breaks, so the unchanged nodes gain no whitespace.
  doc.save(sheetOut, "", pugi::format_raw, pugi::encoding_utf8);

  // The new package: every part as it was, the sheet rewritten.
  workbook::TempFolder scratchFolder;  // removed, with the scratch package, on return
  std::string error;
  if (!scratchFolder.Create(error)) return WorkbookFailure(WorkbookError::kWriteFailed, display + ": " + error);
  const std::string scratch = scratchFolder.Path() + "/write-back.xlsx";
  workbook::ZipWriter writer;
  if (!writer.Create(scratch, error)) return WorkbookFailure(WorkbookError::kWriteFailed, error);
  // Parts go in under their old names and in the order the archive lists them; only the active
  // sheet's bytes differ.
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
  // The source is closed before it is replaced, because on Windows an open file can block that.
  zip.Close();
  std::string bytes;
  // Loading the finished package whole means that a scratch file that cannot be read is noticed
  // while the original is still in place.
  if (!readBack(common::PathFromUtf8(scratch), bytes, error))
    return WorkbookFailure(WorkbookError::kWriteFailed,
                           "无法保存“" + display + "”：无法读回新生成的工作簿（" + error + "），原文件未改动。");

  // Left until the new bytes are complete, so a save that fails earlier does not replace an
  // existing backup. If the backup fails, the original is not overwritten.
  status = KeepBackupCopy(path);
  if (!status.ok()) return status;
  if (!common::WriteFileAtomically(common::PathFromUtf8(path), bytes, error))
    return WorkbookFailure(WorkbookError::kWriteFailed, error);
  return {};
}

}  // namespace tabrix
