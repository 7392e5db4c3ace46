// Which kind of table file a path names, by its extension, and the check of
// its first bytes that refuses a file that is not of its kind before anything
// (a conversion above all) is done with it.
#pragma once

#include <cstddef>
#include <string>

#include "common/workbook/workbook_status.h"

namespace workbook {

enum class WorkbookKind { kCsv, kXlsx, kXls, kOther };

// By extension, case-insensitive.
WorkbookKind WorkbookKindOf(const std::string& path);

// Signatures (the first bytes of the file):
//   .xlsx  a zip package: local file header "PK\x03\x04"
//   .xls   an OLE2 compound file: D0 CF 11 E0 A1 B1 1A E1
// A missing or unreadable file gives kFileMissing / kUnreadable, an empty or
// foreign one kNotWorkbook; displayName names the file in messages.
WorkbookStatus CheckWorkbookSignature(const std::string& path, WorkbookKind kind, const std::string& displayName);

// Up to maxBytes from the start of an .xls file's workbook stream (its BIFF
// records), for what the native reader is not told (the active sheet);
// empty when the file holds no workbook stream that can be read.
std::string ReadXlsWorkbookStreamStart(const std::string& path, std::size_t maxBytes);

// Whether an .xls file is a compound file holding a workbook stream whose
// directory entries all give a name length within their 64 name bytes;
// freexl must not be handed a file where one does not.
bool XlsDirectoryNamesFit(const std::string& path);

// The file name part of a path, for messages.
std::string FileNameOf(const std::string& path);
// ".xlsx" for "a/b.XLSX"; lower case, empty when none.
std::string ExtensionOf(const std::string& path);

}  // namespace workbook
