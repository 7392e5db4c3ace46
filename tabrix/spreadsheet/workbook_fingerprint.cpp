/*
 * Takes a fingerprint of a workbook file and turns it into one line of text and back.
 * TakeWorkbookFingerprint reads size and modification time, then feeds one running Fnv1a: with
 * selected package parts for an .xlsx, with the whole file for other kinds or when the package
 * cannot be read. Results are built in local objects and handed over at the end, so a failure
 * leaves the caller's fingerprint as it was.
 */
#include "tabrix/spreadsheet/workbook_fingerprint.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "common/platform/file_open.h"
#include "common/workbook/workbook_kind.h"
#include "common/workbook/xlsx_package.h"
#include "common/workbook/zip_archive.h"

namespace tabrix {
namespace {

using workbook::WorkbookError;
using workbook::WorkbookFailure;
using workbook::WorkbookStatus;

// A running hash: the state carries over from call to call, so the order of the calls matters,
// while splitting the same bytes into different chunks does not.
class Fnv1a {
 public:
  void Add(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      // Without the cast a byte above 127 could be sign-extended where char is signed, and would
      // flip the upper 56 bits as well.
      m_value ^= static_cast<unsigned char>(data[i]);
      // The multiplication wraps modulo 2^64, which unsigned arithmetic guarantees.
      m_value *= 0x100000001b3ull;
    }
  }
  void Add(const std::string& text) { Add(text.data(), text.size()); }
  // Feeds eight bytes, lowest first, whatever the machine's byte order: 258 goes in as 2, 1 and
  // six zeros.
  void AddNumber(std::uint64_t number) {
    for (int i = 0; i < 8; ++i) {
      const char byte = static_cast<char>((number >> (8 * i)) & 0xFF);
      Add(&byte, 1);
    }
  }
  std::uint64_t Value() const { return m_value; }

 private:
  std::uint64_t m_value = 0xcbf29ce484222325ull;
};

WorkbookStatus DigestWholeFile(const std::string& path, const std::string& display, Fnv1a& digest) {
  std::ifstream in(common::PathFromUtf8(path), std::ios::binary);
  if (!in) return WorkbookFailure(WorkbookError::kFileMissing, "找不到文件“" + display + "”。");
  std::vector<char> buffer(1 << 16);
  std::uint64_t total = 0;
  // The last read comes up short and sets the fail bit, yet gcount still tells how much arrived. A
  // file of 100000 bytes is taken as 65536 and then 34464.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    digest.Add(buffer.data(), got);
    total += got;
  }
  // Only bad() marks a real read error here; fail() is also set by the normal end of the file.
  if (in.bad()) return WorkbookFailure(WorkbookError::kMalformed, "无法读取“" + display + "”。");
  digest.AddNumber(total);
  return {};
}

// The parts the import reads; false when the file is no readable package
// (its bytes are then taken whole, which tells a change just as well).
bool DigestPackageParts(const std::string& path, const std::string& display, Fnv1a& digest) {
  // May return false after some parts have been added, so the caller has to start over with a
  // fresh digest.
  workbook::ZipReader zip;
  if (!zip.Open(path, display).ok()) return false;
  workbook::XlsxPackage package;
  if (!workbook::LoadXlsxPackage(zip, display, package).ok()) return false;
  const std::string parts[] = {package.workbookPath, package.workbookRelsPath,
                               package.sheets[package.activeTab].path, package.sharedStringsPath,
                               package.stylesPath};
  for (const std::string& part : parts) {
    // Parts a workbook does without, such as shared strings, are passed over and add nothing, not
    // even a name.
    if (part.empty() || !zip.Has(part)) continue;
    std::uint64_t length = 0;
    // The name before and the length after the bytes mark where a part ends, so content shifted
    // from one part to the next changes what is fed.
    digest.Add(part);
    const WorkbookStatus status = zip.ReadStream(part, [&](const char* data, std::size_t size) {
      digest.Add(data, size);
      length += size;
      return true;
    });
    if (!status.ok()) return false;
    digest.AddNumber(length);
  }
  return true;
}

}  // namespace

WorkbookStatus TakeWorkbookFingerprint(const std::string& path, WorkbookFingerprint& fingerprint) {
  const std::filesystem::path file = common::PathFromUtf8(path);
  const std::string display = common::Utf8FromPath(file.filename());
  std::error_code ec;
  WorkbookFingerprint taken;
  taken.size = std::filesystem::file_size(file, ec);
  if (ec) return WorkbookFailure(WorkbookError::kFileMissing, "找不到文件“" + display + "”。");
  const auto modified = std::filesystem::last_write_time(file, ec);
  if (ec) return WorkbookFailure(WorkbookError::kFileMissing, "找不到文件“" + display + "”。");
  // Epoch and tick length depend on the implementation, so the number is only good for comparison
  // with another taken the same way.
  taken.modified = static_cast<std::int64_t>(modified.time_since_epoch().count());
  Fnv1a digest;
  if (workbook::WorkbookKindOf(path) != workbook::WorkbookKind::kXlsx ||
      !DigestPackageParts(path, display, digest)) {
    // Drops whatever an abandoned package read has already mixed in.
    digest = Fnv1a();
    if (WorkbookStatus status = DigestWholeFile(path, display, digest); !status.ok()) return status;
  }
  taken.digest = digest.Value();
  taken.taken = true;
  fingerprint = taken;
  return {};
}

std::string FormatFingerprint(const WorkbookFingerprint& fingerprint) {
  if (!fingerprint.taken) return {};
  char text[80];
  // At most 20 + 1 + 20 + 1 + 16 characters and the terminator, 59 in all, so the buffer suffices.
  // Size 1024, time 5 and digest 255 give "1024 5 00000000000000ff".
  std::snprintf(text, sizeof text, "%" PRIu64 " %" PRId64 " %016" PRIx64, fingerprint.size,
                fingerprint.modified, fingerprint.digest);
  return text;
}

bool ParseFingerprint(const std::string& text, WorkbookFingerprint& fingerprint) {
  if (text.empty()) {
    fingerprint = WorkbookFingerprint{};
    return true;
  }
  WorkbookFingerprint parsed;
  int consumed = 0;
  // %n stores the characters consumed and does not count among the 3 conversions. Comparing it
  // with the length refuses a tail: "1024 5 ff x" stops at 9 of 11.
  if (std::sscanf(text.c_str(), "%" SCNu64 " %" SCNd64 " %16" SCNx64 "%n", &parsed.size,
                  &parsed.modified, &parsed.digest, &consumed) != 3 ||
      static_cast<std::size_t>(consumed) != text.size())
    return false;
  parsed.taken = true;
  fingerprint = parsed;
  return true;
}

}  // namespace tabrix
