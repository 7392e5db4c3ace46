// Where LibreOffice lives on Windows: its installer puts soffice.exe into
// "LibreOffice\program" under Program Files (64-bit or 32-bit) and does not
// add it to PATH, so both places are looked at after PATH.
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/platform/file_open.h"
#include "common/workbook/soffice_converter.h"

namespace workbook {
namespace {

bool IsProgramFile(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// NAME as given, or NAME.exe when it has no extension.
std::filesystem::path WithExe(std::filesystem::path path) {
  if (!path.has_extension()) path += L".exe";
  return path;
}

std::wstring Environment(const wchar_t* name) {
  const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  value.resize(::GetEnvironmentVariableW(name, value.data(), size));
  return value;
}

}  // namespace

std::string FindConverterProgram(const std::string& program) {
  if (program.empty()) return {};
  const std::filesystem::path given = common::PathFromUtf8(program);
  if (program.find_first_of("/\\:") != std::string::npos) {
    for (const std::filesystem::path& candidate : {given, WithExe(given)})
      if (IsProgramFile(candidate)) return common::Utf8FromPath(candidate);
    return {};
  }
  std::vector<std::filesystem::path> folders;
  const std::wstring path = Environment(L"PATH");
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find(L';', start);
    if (end == std::wstring::npos) end = path.size();
    if (end > start) folders.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  for (const wchar_t* root : {L"ProgramFiles", L"ProgramW6432", L"ProgramFiles(x86)"}) {
    const std::wstring folder = Environment(root);
    if (!folder.empty()) folders.push_back(std::filesystem::path(folder) / L"LibreOffice" / L"program");
  }
  for (const std::filesystem::path& folder : folders) {
    const std::filesystem::path candidate = WithExe(folder / given);
    if (IsProgramFile(candidate)) return common::Utf8FromPath(candidate);
  }
  return {};
}

std::string ConverterInstallHint() { return "从 libreoffice.org 下载安装，安装到 Program Files 下"; }

}  // namespace workbook
