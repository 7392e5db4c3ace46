/*
 * Runs LibreOffice as a child process to turn one workbook into another format. ConvertWorkbook
 * finds the program, lays out an output folder, a profile and a log inside the caller's work
 * folder, starts the converter and waits for it up to the timeout. It then looks for the expected
 * file and, if that is absent, quotes the log's last line in the failure message. The work folder
 * must outlive the use of the produced file, which stays inside it.
 */
#include "common/workbook/soffice_converter.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "common/platform/file_open.h"
#include "common/platform/process.h"

namespace workbook {
namespace {

// Gives an empty string when the log cannot be opened or holds only empty lines; the caller then
// leaves out the bracketed detail.
std::string LastLine(const std::string& logPath) {
  std::ifstream in(common::PathFromUtf8(logPath));
  std::string line, last;
  while (std::getline(in, line))
    if (!line.empty()) last = line;
  return last;
}

// A file URL for the converter's profile: "file:///tmp/x" from "/tmp/x",
// "file:///C:/Users/x" from "C:\\Users\\x".
std::string FileUrl(const std::string& path) {
  std::string url = "file://";
  // A drive path such as C:\Users\x has no leading slash, so the third slash of the URL is added
  // here.
  if (path.empty() || (path[0] != '/' && path[0] != '\\')) url += '/';
  for (char c : path) url += c == '\\' ? '/' : c;
  return url;
}

}  // namespace

WorkbookStatus ConverterMissing() {
  return WorkbookFailure(WorkbookError::kConverterMissing,
                         "创建Excel服务失败！\n找不到 LibreOffice（soffice），无法读写 .xls 文件。"
                         "请安装 LibreOffice（" + ConverterInstallHint() + "），"
                         "或改用 .xlsx 文件（无需 LibreOffice）。");
}

WorkbookStatus ConvertWorkbook(const std::string& program, const std::string& input,
                               const std::string& displayName, const std::string& target,
                               const std::string& workFolder, std::string& output,
                               std::chrono::milliseconds timeout) {
  std::string executable = FindConverterProgram(program);
  if (executable.empty()) return ConverterMissing();

  std::error_code ec;
  std::string absoluteInput = common::Utf8FromPath(std::filesystem::absolute(common::PathFromUtf8(input), ec));
  // One folder per target keeps the produced file apart from the profile and the log.
  std::string outFolder = workFolder + "/converted-" + target;
  std::filesystem::create_directories(common::PathFromUtf8(outFolder), ec);
  const std::string profileFolder = workFolder + "/profile";
  // The part before the colon is the output extension, the rest LibreOffice's export filter. Any
  // target but "xls" gets the xlsx filter, so a new target needs its own case here.
  const std::string filter = target == "xls" ? "xls:MS Excel 97" : "xlsx:Calc MS Excel 2007 XML";
  const std::string logPath = workFolder + "/soffice.log";

  common::ProcessOptions options;
  options.argv = {executable, "-env:UserInstallation=" + FileUrl(profileFolder), "--headless", "--invisible",
                  "--norestore", "--nologo", "--nodefault", "--nolockcheck", "--convert-to", filter,
                  "--outdir", outFolder, absoluteInput};
  // HOME points into the work folder, so files the converter puts under its home directory land
  // there and not in the user's own.
  options.environment = common::EnvironmentWith({{"HOME", workFolder}});
  options.outputPath = logPath;
  options.cleanupFolder = workFolder;
  common::ChildProcess converter;
  std::string error;
  // A program that was found but cannot be started is reported with the same error kind as a
  // missing one; only the text differs.
  if (!converter.Start(options, error))
    return WorkbookFailure(WorkbookError::kConverterMissing,
                           "创建Excel服务失败！\n无法启动 LibreOffice（" + executable + "）：" + error + "。");
  int exitCode = 0;
  common::ChildProcess::Outcome outcome = converter.Wait(timeout, exitCode);
  if (outcome == common::ChildProcess::Outcome::kTimedOut) {
    // A profile a killed converter was writing is not used again.
    std::filesystem::remove_all(common::PathFromUtf8(profileFolder), ec);
    // Whole seconds are cut down, so a limit of 500 ms would read as 0; such limits are shown in
    // milliseconds.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
    return WorkbookFailure(WorkbookError::kConverterFailed,
                           "LibreOffice 转换“" + displayName + "”超时（" +
                               (seconds > 0 ? std::to_string(seconds) + " 秒" : std::to_string(timeout.count()) + " 毫秒") +
                               "），已停止转换。");
  }

  std::string stem = common::Utf8FromPath(common::PathFromUtf8(absoluteInput).stem());
  // The converter names its output after the input's stem: book.xls with target xlsx gives
  // converted-xlsx/book.xlsx. The path is set before the check below, so callers may use it only
  // when the status is ok.
  output = outFolder + "/" + stem + "." + target;
  // Success needs both a normal end and the file itself; the value of exitCode is not consulted.
  if (outcome == common::ChildProcess::Outcome::kExited && std::filesystem::is_regular_file(common::PathFromUtf8(output), ec)) return {};
  std::string detail = LastLine(logPath);
  return WorkbookFailure(WorkbookError::kConverterFailed,
                         "LibreOffice 无法转换“" + displayName + "”：文件不是它能打开的工作簿" +
                             (detail.empty() ? std::string() : "（" + detail + "）") + "。");
}

}  // namespace workbook
