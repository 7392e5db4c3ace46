#include "common/workbook/workbook_kind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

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
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR)
      return WorkbookFailure(WorkbookError::kFileMissing, "找不到文件“" + displayName + "”。");
    return WorkbookFailure(WorkbookError::kUnreadable,
                           "无法读取“" + displayName + "”：" + std::strerror(errno) + "。");
  }
  struct stat st {};
  char head[8] = {};
  ssize_t got = 0;
  bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (regular) got = ::pread(fd, head, sizeof head, 0);
  int readErrno = errno;
  ::close(fd);
  if (!regular) return WorkbookFailure(WorkbookError::kNotWorkbook, "“" + displayName + "”不是文件。");
  if (got < 0)
    return WorkbookFailure(WorkbookError::kUnreadable, "无法读取“" + displayName + "”：" + std::strerror(readErrno) + "。");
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

std::string FileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::string ExtensionOf(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace workbook
