#include "common/workbook/soffice_converter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "common/platform/process.h"

namespace workbook {
namespace {

bool IsExecutable(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string LastLine(const std::string& logPath) {
  std::ifstream in(logPath);
  std::string line, last;
  while (std::getline(in, line))
    if (!line.empty()) last = line;
  return last;
}

}  // namespace

std::string FindConverterProgram(const std::string& program) {
  if (program.empty()) return {};
  if (program.find('/') != std::string::npos) return IsExecutable(program) ? program : std::string();
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && IsExecutable(dir + "/" + program)) return dir + "/" + program;
    start = end + 1;
  }
  return {};
}

WorkbookStatus ConverterMissing() {
  return WorkbookFailure(WorkbookError::kConverterMissing,
                         "创建Excel服务失败！\n找不到 LibreOffice（soffice），无法读写 .xls 文件。"
                         "请安装 LibreOffice（Debian 软件包 libreoffice-calc-nogui），"
                         "或改用 .xlsx 文件（无需 LibreOffice）。");
}

WorkbookStatus ConvertWorkbook(const std::string& program, const std::string& input,
                               const std::string& displayName, const std::string& target,
                               const std::string& workFolder, std::string& output,
                               std::chrono::milliseconds timeout) {
  std::string executable = FindConverterProgram(program);
  if (executable.empty()) return ConverterMissing();

  std::error_code ec;
  std::string absoluteInput = std::filesystem::absolute(input, ec).string();
  std::string outFolder = workFolder + "/converted-" + target;
  std::filesystem::create_directories(outFolder, ec);
  const std::string profileFolder = workFolder + "/profile";
  const std::string filter = target == "xls" ? "xls:MS Excel 97" : "xlsx:Calc MS Excel 2007 XML";
  const std::string logPath = workFolder + "/soffice.log";

  common::ProcessOptions options;
  options.argv = {executable, "-env:UserInstallation=file://" + profileFolder, "--headless", "--invisible",
                  "--norestore", "--nologo", "--nodefault", "--nolockcheck", "--convert-to", filter,
                  "--outdir", outFolder, absoluteInput};
  options.environment = common::EnvironmentWith({{"HOME", workFolder}});
  options.outputPath = logPath;
  options.cleanupFolder = workFolder;
  common::ChildProcess converter;
  std::string error;
  if (!converter.Start(options, error))
    return WorkbookFailure(WorkbookError::kConverterMissing,
                           "创建Excel服务失败！\n无法启动 LibreOffice（" + executable + "）：" + error + "。");
  int exitCode = 0;
  common::ChildProcess::Outcome outcome = converter.Wait(timeout, exitCode);
  if (outcome == common::ChildProcess::Outcome::kTimedOut) {
    // A profile a killed converter was writing is not used again.
    std::filesystem::remove_all(profileFolder, ec);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
    return WorkbookFailure(WorkbookError::kConverterFailed,
                           "LibreOffice 转换“" + displayName + "”超时（" +
                               (seconds > 0 ? std::to_string(seconds) + " 秒" : std::to_string(timeout.count()) + " 毫秒") +
                               "），已停止转换。");
  }

  std::string stem = std::filesystem::path(absoluteInput).stem().string();
  output = outFolder + "/" + stem + "." + target;
  if (outcome == common::ChildProcess::Outcome::kExited && std::filesystem::is_regular_file(output, ec)) return {};
  std::string detail = LastLine(logPath);
  return WorkbookFailure(WorkbookError::kConverterFailed,
                         "LibreOffice 无法转换“" + displayName + "”：文件不是它能打开的工作簿" +
                             (detail.empty() ? std::string() : "（" + detail + "）") + "。");
}

}  // namespace workbook
