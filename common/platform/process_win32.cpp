// Windows side of starting a helper program: CreateProcessW, started
// suspended and put into a job object before it runs, so that ending the
// job ends the child and every process it started (what a POSIX process
// group does); the job also ends them when this program's handle goes
// (JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE), however this program ends. Standard
// input reads NUL, standard output and error go into the log file.
//
// The registry of running children is read by EndChildrenNow from the
// console control handler, which Windows runs on a thread of its own: it may
// end the jobs and remove the folders with ordinary calls.
#include "common/platform/process.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <filesystem>

#include "common/platform/windows_text.h"

namespace common {
namespace {

constexpr int kSlots = 64;
constexpr std::size_t kFolderUnits = 4096;
struct Slot {
  // The job's handle while its child runs; 0 when free, -1 while filled.
  std::atomic<std::intptr_t> job{0};
  wchar_t folder[kFolderUnits];
};
Slot g_slots[kSlots];

int Register(const std::wstring& folder) {
  for (int i = 0; i < kSlots; ++i) {
    std::intptr_t expected = 0;
    if (!g_slots[i].job.compare_exchange_strong(expected, -1)) continue;
    const std::size_t n = folder.size() < kFolderUnits ? folder.size() : 0;
    std::memcpy(g_slots[i].folder, folder.data(), n * sizeof(wchar_t));
    g_slots[i].folder[n] = L'\0';
    return i;
  }
  return -1;
}

// One argument as CommandLineToArgvW and the C runtime read it back:
// quoted when it has blanks or quotes, backslashes doubled before a quote.
void AppendArgument(std::wstring& line, const std::wstring& argument) {
  if (!line.empty()) line += L' ';
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = backslashes * 2 + 1;
    line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

HANDLE OpenInheritable(const std::wstring& path, bool write) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return ::CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

void EndChildrenNow() noexcept {
  for (Slot& slot : g_slots) {
    const std::intptr_t job = slot.job.load();
    if (job <= 0) continue;
    ::TerminateJobObject(reinterpret_cast<HANDLE>(job), 1);
    if (slot.folder[0] != L'\0') {
      std::error_code ec;
      std::filesystem::remove_all(std::filesystem::path(slot.folder), ec);
    }
  }
}

std::vector<std::string> CurrentEnvironment() {
  std::vector<std::string> environment;
  if (wchar_t* block = ::GetEnvironmentStringsW()) {
    for (const wchar_t* e = block; *e != L'\0'; e += std::wcslen(e) + 1)
      environment.push_back(windows::Utf8FromWide(e));
    ::FreeEnvironmentStringsW(block);
  }
  return environment;
}

bool ProcessIsRunning(long pid) {
  if (pid <= 0) return false;
  const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool running = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  ::CloseHandle(process);
  return running;
}

long CurrentProcessId() { return static_cast<long>(::GetCurrentProcessId()); }

bool ChildProcess::Start(const ProcessOptions& options, std::string& error) {
  if (options.argv.empty()) {
    error = "no program";
    return false;
  }
  std::wstring commandLine;
  for (const std::string& a : options.argv) AppendArgument(commandLine, windows::WideFromUtf8(a));
  std::wstring environment;
  for (const std::string& e : options.environment) {
    environment += windows::WideFromUtf8(e);
    environment += L'\0';
  }
  environment += L'\0';

  const HANDLE input = OpenInheritable(L"NUL", false);
  const HANDLE output = OpenInheritable(
      options.outputPath.empty() ? std::wstring(L"NUL") : windows::WideFromUtf8(options.outputPath), true);
  const HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  auto release = [&] {
    if (input != INVALID_HANDLE_VALUE) ::CloseHandle(input);
    if (output != INVALID_HANDLE_VALUE) ::CloseHandle(output);
  };
  if (input == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE || job == nullptr) {
    error = windows::SystemErrorText(::GetLastError());
    release();
    if (job != nullptr) ::CloseHandle(job);
    return false;
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  ::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = output;
  PROCESS_INFORMATION started{};
  const std::wstring program = windows::WideFromUtf8(options.argv[0]);
  // Registered before the start so that an interrupt arriving meanwhile
  // finds it.
  m_slot = Register(windows::WideFromUtf8(options.cleanupFolder));
  const BOOL ok = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                   CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW,
                                   environment.data(), nullptr, &startup, &started);
  const DWORD startError = ::GetLastError();
  release();
  if (!ok) {
    if (m_slot >= 0) g_slots[m_slot].job.store(0);
    m_slot = -1;
    ::CloseHandle(job);
    error = windows::SystemErrorText(startError);
    return false;
  }
  if (!::AssignProcessToJobObject(job, started.hProcess)) {
    // Without the job its helpers could outlive it: not started at all.
    const DWORD assignError = ::GetLastError();
    ::TerminateProcess(started.hProcess, 1);
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
    ::CloseHandle(job);
    if (m_slot >= 0) g_slots[m_slot].job.store(0);
    m_slot = -1;
    error = windows::SystemErrorText(assignError);
    return false;
  }
  ::ResumeThread(started.hThread);
  ::CloseHandle(started.hThread);
  m_process = reinterpret_cast<std::intptr_t>(started.hProcess);
  m_job = reinterpret_cast<std::intptr_t>(job);
  m_pid = static_cast<int>(started.dwProcessId);
  if (m_slot >= 0) g_slots[m_slot].job.store(m_job);
  return true;
}

ChildProcess::Outcome ChildProcess::Wait(std::chrono::milliseconds timeout, int& exitCode) {
  const HANDLE process = reinterpret_cast<HANDLE>(m_process);
  const DWORD waited = ::WaitForSingleObject(process, static_cast<DWORD>(timeout.count()));
  if (waited != WAIT_OBJECT_0) {
    EndGroupAndReap();
    exitCode = 1;
    return Outcome::kTimedOut;
  }
  DWORD code = 0;
  ::GetExitCodeProcess(process, &code);
  exitCode = static_cast<int>(code);
  // Helpers it left behind in its job.
  EndGroupAndReap();
  return Outcome::kExited;
}

void ChildProcess::EndGroupAndReap() {
  if (m_slot >= 0) g_slots[m_slot].job.store(0);
  m_slot = -1;
  const HANDLE job = reinterpret_cast<HANDLE>(m_job);
  ::TerminateJobObject(job, 1);
  ::WaitForSingleObject(reinterpret_cast<HANDLE>(m_process), INFINITE);
  ::CloseHandle(reinterpret_cast<HANDLE>(m_process));
  ::CloseHandle(job);
  m_process = 0;
  m_job = 0;
  m_pid = -1;
}

}  // namespace common
