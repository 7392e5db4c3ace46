#include "common/workbook/soffice_converter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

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
                               const std::string& workFolder, std::string& output) {
  std::string executable = FindConverterProgram(program);
  if (executable.empty()) return ConverterMissing();

  std::error_code ec;
  std::string absoluteInput = std::filesystem::absolute(input, ec).string();
  std::string outFolder = workFolder + "/converted-" + target;
  std::filesystem::create_directories(outFolder, ec);
  const std::string profile = "-env:UserInstallation=file://" + workFolder + "/profile";
  const std::string filter = target == "xls" ? "xls:MS Excel 97" : "xlsx:Calc MS Excel 2007 XML";
  const std::string logPath = workFolder + "/soffice.log";
  std::vector<std::string> args = {executable, profile, "--headless", "--invisible", "--norestore",
                                   "--nologo", "--nodefault", "--nolockcheck", "--convert-to", filter,
                                   "--outdir", outFolder, absoluteInput};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid < 0)
    return WorkbookFailure(WorkbookError::kConverterMissing,
                           std::string("创建Excel服务失败！\n无法启动 LibreOffice：") + std::strerror(errno) + "。");
  if (pid == 0) {
    // Its own process group, so a time-out can stop soffice and its helpers.
    ::setpgid(0, 0);
    int devnull = ::open("/dev/null", O_RDONLY);
    int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (devnull >= 0) ::dup2(devnull, 0);
    if (log >= 0) {
      ::dup2(log, 1);
      ::dup2(log, 2);
    }
    ::setenv("HOME", workFolder.c_str(), 1);
    ::execv(executable.c_str(), argv.data());
    ::_exit(127);
  }
  ::setpgid(pid, pid);
  int waitStatus = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kConverterTimeoutSeconds);
  bool timedOut = false;
  for (;;) {
    pid_t done = ::waitpid(pid, &waitStatus, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &waitStatus, 0);
      timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (timedOut)
    return WorkbookFailure(WorkbookError::kConverterFailed,
                           "LibreOffice 转换“" + displayName + "”超时（" +
                               std::to_string(kConverterTimeoutSeconds) + " 秒）。");
  if (WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 127)
    return WorkbookFailure(WorkbookError::kConverterMissing, "创建Excel服务失败！\n无法启动 LibreOffice（" + executable + "）。");

  std::string stem = std::filesystem::path(absoluteInput).stem().string();
  output = outFolder + "/" + stem + "." + target;
  if (std::filesystem::is_regular_file(output, ec)) return {};
  std::string detail = LastLine(logPath);
  return WorkbookFailure(WorkbookError::kConverterFailed,
                         "LibreOffice 无法转换“" + displayName + "”：文件不是它能打开的工作簿" +
                             (detail.empty() ? std::string() : "（" + detail + "）") + "。");
}

}  // namespace workbook
