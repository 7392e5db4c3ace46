#include "common/workbook/workbook_kind.h"

#include <filesystem>
#include <string_view>

#include "common/platform/file_open.h"
#include "common/platform/read_only_file.h"

namespace workbook {
namespace {

constexpr std::string_view kZipSignature = "PK\x03\x04";
constexpr std::string_view kOle2Signature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

}  // namespace

WorkbookKind WorkbookKindOf(const std::string& path) {
  const std::string ext = ExtensionOf(path);
  if (ext == ".csv") return WorkbookKind::kCsv;
  if (ext == ".xlsx") return WorkbookKind::kXlsx;
  if (ext == ".xls") return WorkbookKind::kXls;
  return WorkbookKind::kOther;
}

WorkbookStatus CheckWorkbookSignature(const std::string& path, WorkbookKind kind, const std::string& displayName) {
  common::ReadOnlyFile file;
  std::string reason;
  switch (file.Open(common::PathFromUtf8(path), reason)) {
    case common::ReadOnlyFile::OpenStatus::kOpened: break;
    case common::ReadOnlyFile::OpenStatus::kMissing:
      return WorkbookFailure(WorkbookError::kFileMissing, "找不到文件“" + displayName + "”。");
    case common::ReadOnlyFile::OpenStatus::kNotAFile:
      return WorkbookFailure(WorkbookError::kNotWorkbook, "“" + displayName + "”不是文件。");
    case common::ReadOnlyFile::OpenStatus::kFailed:
      return WorkbookFailure(WorkbookError::kUnreadable, "无法读取“" + displayName + "”：" + reason + "。");
  }
  char head[8] = {};
  const std::int64_t got = file.ReadAt(0, head, sizeof head);
  if (got < 0)
    return WorkbookFailure(WorkbookError::kUnreadable, "无法读取“" + displayName + "”：读取失败。");
  const std::string_view first(head, static_cast<std::size_t>(got));
  if (kind == WorkbookKind::kXls) {
    if (got == 0) return WorkbookFailure(WorkbookError::kNotWorkbook, "“" + displayName + "”是空文件，不是Excel工作簿（.xls）。");
    if (first != kOle2Signature)
      return WorkbookFailure(WorkbookError::kNotWorkbook, "“" + displayName + "”不是Excel 97-2003工作簿（.xls）或已损坏。");
  } else if (kind == WorkbookKind::kXlsx) {
    if (first.substr(0, kZipSignature.size()) != kZipSignature)
      return WorkbookFailure(WorkbookError::kNotWorkbook, "“" + displayName + "”不是Excel工作簿（.xlsx）或已损坏。");
  }
  return {};
}

std::string FileNameOf(const std::string& path) { return common::Utf8FromPath(common::PathFromUtf8(path).filename()); }

std::string ExtensionOf(const std::string& path) {
  std::string ext = common::Utf8FromPath(common::PathFromUtf8(path).extension());
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace workbook
