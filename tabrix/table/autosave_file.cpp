#include "tabrix/table/autosave_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/platform/atomic_file.h"
#include "common/platform/file_open.h"
#include "common/platform/process.h"
#include "tabrix/table/text_codec.h"

namespace tabrix {
namespace {

constexpr char kMagic[] = "TABRIX-AUTOSAVE 1";

std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  return out;
}

bool Unescape(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      default: return false;
    }
  }
  return true;
}

// The process id in ".~<name>.<pid>-<window>.tabrix-autosave"; 0 when the
// name is not one of ours.
long WriterOf(const std::string& name) {
  const std::string suffix = kAutosaveSuffix;
  if (name.size() <= suffix.size() + 2 || name.compare(0, 2, ".~") != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return 0;
  const std::string stem = name.substr(0, name.size() - suffix.size());
  const std::size_t dot = stem.rfind('.');
  if (dot == std::string::npos) return 0;
  const std::string id = stem.substr(dot + 1);
  const std::size_t dash = id.find('-');
  if (dash == 0 || dash == std::string::npos) return 0;
  long pid = 0;
  for (std::size_t i = 0; i < dash; ++i) {
    if (id[i] < '0' || id[i] > '9' || pid > 100'000'000) return 0;
    pid = pid * 10 + (id[i] - '0');
  }
  return pid;
}

}  // namespace

std::filesystem::path AutosavePath(const std::filesystem::path& folder,
                                   const std::u16string& sourceFile, long processId,
                                   int window) {
  std::string name = common::Utf8FromPath(common::PathFromUtf8(ToUtf8(sourceFile)).filename());
  if (name.empty()) name = "未命名";
  return folder / common::PathFromUtf8(".~" + name + "." + std::to_string(processId) + "-" +
                                       std::to_string(window) + kAutosaveSuffix);
}

bool WriteAutosave(const std::filesystem::path& file, const DeviceTable& table,
                   const std::u16string& sourceFile, std::string& error) {
  std::string text = std::string(kMagic) + "\n" + Escape(ToUtf8(sourceFile)) + "\n";
  for (const DeviceRow& row : table.Rows()) {
    for (int column = kColumnDeviceNumber; column < kDeviceColumnCount; ++column) {
      if (column != kColumnDeviceNumber) text += '\t';
      text += Escape(ToUtf8(row.cells[column]));
    }
    text += '\n';
  }
  return common::WriteFileAtomically(file, text, error);
}

bool ReadAutosave(const std::filesystem::path& file, DeviceTable& table,
                  std::u16string& sourceFile, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = common::Utf8FromPath(file) + ": " + std::strerror(errno ? errno : ENOENT);
    return false;
  }
  std::string line;
  if (!std::getline(in, line) || line != kMagic) {
    error = common::Utf8FromPath(file) + ": not an autosave of Tabrix";
    return false;
  }
  std::string source;
  if (!std::getline(in, line) || !Unescape(line, source)) {
    error = common::Utf8FromPath(file) + ": line 2: broken source path";
    return false;
  }
  DeviceTable read;
  int lineNumber = 2;
  while (std::getline(in, line)) {
    ++lineNumber;
    const int row = read.InsertRow(read.RowCount(), DecimalText(read.RowCount() + 1));
    std::size_t start = 0;
    for (int column = kColumnDeviceNumber; column < kDeviceColumnCount; ++column) {
      const std::size_t tab = line.find('\t', start);
      const bool last = column == kDeviceColumnCount - 1;
      if (last != (tab == std::string::npos)) {
        error = common::Utf8FromPath(file) + ": line " + std::to_string(lineNumber) + ": not five cells";
        return false;
      }
      std::string cell;
      if (!Unescape(std::string_view(line).substr(start, last ? std::string::npos : tab - start),
                    cell)) {
        error = common::Utf8FromPath(file) + ": line " + std::to_string(lineNumber) + ": broken escape";
        return false;
      }
      read.SetCellText(row, column, FromUtf8(cell));
      start = tab + 1;
    }
  }
  table = std::move(read);
  sourceFile = FromUtf8(source);
  return true;
}

std::vector<std::filesystem::path> FindOrphanedAutosaves(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = common::Utf8FromPath(entry.path().filename());
    const long pid = WriterOf(name);
    if (pid == 0 || common::ProcessIsRunning(pid)) continue;
    std::error_code typeError;
    if (entry.is_regular_file(typeError)) found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace tabrix
