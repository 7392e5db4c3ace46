/*
 * Builds a minimal .xlsx package by hand and returns it as bytes. BuildXlsx writes five fixed
 * parts into a ZIP file in a temporary folder, with the sheet's XML from SheetXml, then closes the
 * file and reads it back. Text reaches the XML through Escape, and Column supplies the letters of
 * the cell references. No state is kept between calls.
 */
#include "moravel/batch/report_xlsx.h"

#include <fstream>
#include <iterator>

#include "common/platform/file_open.h"
#include "common/workbook/temp_folder.h"
#include "common/workbook/zip_archive.h"

namespace moravel::batch {
namespace {

std::string Escape(const std::string& text) {
  std::string out;
  // The byte is taken as unsigned because plain char may be signed: UTF-8 bytes from 0x80 up would
  // then be negative, fall under the 0x20 test and turn into spaces.
  for (const unsigned char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // XML 1.0 takes no control characters but tab and line breaks.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') out += ' ';
        else out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// "A", "B", ... "Z", "AA": the column letters of a cell reference.
std::string Column(size_t index) {
  std::string letters;
  // Letters count from 1 with no zero digit, hence the n - 1 in both places. Index 27 gives n =
  // 28: 27 % 26 is 1, "B"; then n = 27 / 26 = 1 gives "A" in front, so "AB". Index 25 gives "Z"
  // and 26 "AA".
  for (size_t n = index + 1; n > 0; n = (n - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  }
  return letters;
}

std::string SheetXml(const SheetRows& rows) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  for (size_t r = 0; r < rows.size(); ++r) {
    // Sheet rows count from 1 while the vector counts from 0, so rows[0] becomes row 1 and its
    // first cell "A1".
    const std::string row = std::to_string(r + 1);
    xml += "<row r=\"" + row + "\">";
    for (size_t c = 0; c < rows[r].size(); ++c) {
      const SheetCell& cell = rows[r][c];
      const std::string ref = Column(c) + row;
      // A cell without a t attribute is a number by default, so the text of a numeric cell must be
      // a plain number with a point as its decimal mark.
      if (cell.numeric) {
        xml += "<c r=\"" + ref + "\"><v>" + Escape(cell.text) + "</v></c>";
      } else if (!cell.text.empty()) {
        // An empty text cell is left out; the ones after it keep their place because each carries
        // its own reference. xml:space keeps spaces at the ends of the text, which a reader may
        // otherwise drop.
        xml += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" +
               Escape(cell.text) + "</t></is></c>";
      }
    }
    xml += "</row>";
  }
  xml += "</sheetData></worksheet>";
  return xml;
}

}  // namespace

bool BuildXlsx(const SheetRows& rows, const std::string& sheet, std::string& bytes,
               std::string& error) {
  // Declared before the ZipWriter so that it is destroyed after it, as the archive lies inside
  // this folder.
  workbook::TempFolder folder;
  if (!folder.Create(error)) return false;
  const std::string path = folder.Path() + "/report.xlsx";
  workbook::ZipWriter zip;
  // The chain stops at the first step that fails, with its reason in `error`. The part names must
  // agree across the parts: the content types and relationships name xl/workbook.xml and
  // worksheets/sheet1.xml, and the sheet's r:id must match rId1 in workbook.xml.rels. Close comes
  // last because a ZIP file's directory stands at its end.
  const bool built =
      zip.Create(path, error) &&
      zip.Add("[Content_Types].xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
              "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
              "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
              "</Types>",
              error) &&
      zip.Add("_rels/.rels",
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
              "</Relationships>",
              error) &&
      zip.Add("xl/workbook.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
              "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
              "<sheets><sheet name=\"" + Escape(sheet) + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
              "</workbook>",
              error) &&
      zip.Add("xl/_rels/workbook.xml.rels",
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
              "</Relationships>",
              error) &&
      zip.Add("xl/worksheets/sheet1.xml", SheetXml(rows), error) && zip.Close(error);
  if (!built) return false;
  // Binary mode, since text mode on Windows would alter line-end bytes inside the archive.
  std::ifstream in(common::PathFromUtf8(path), std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  // A file that could not be opened has failed without reaching its end, and is refused here
  // rather than passed on as an empty package.
  if (!in && !in.eof()) {
    error = path + ": cannot be read back";
    return false;
  }
  return true;
}

}  // namespace moravel::batch
