#include "common/workbook/workbook_kind.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "common/platform/file_open.h"
#include "common/platform/read_only_file.h"

namespace workbook {
namespace {

constexpr std::string_view kZipSignature = "PK\x03\x04";
constexpr std::string_view kOle2Signature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

// An OLE2 compound file, as far as telling a workbook from other bytes
// behind the signature needs it. Numbers are little-endian.
//   header (512 bytes, sector -1):
//     0  signature (8)         26 major version (2): 3 or 4
//     28 byte order (2): FFFE  30 sector shift (2): 9 (v3) or 12 (v4)
//     44 FAT sector count (4)  48 first directory sector (4)
//     68 first DIFAT sector (4) 72 DIFAT sector count (4)
//     76 the first 109 FAT sector numbers (4 each)
//   sector n: at (n + 1) << shift. The FAT holds each sector's next one;
//   a DIFAT sector lists further FAT sectors, its last word the next DIFAT
//   sector. The directory is a chain of 128-byte entries: name in UTF-16LE
//   (64 bytes), name length in bytes with its NUL (2), type (1; 2 = stream),
//   first sector (4, at 116), size in bytes (4, at 120; v4 files add 4 more).
//   A stream under the header's cutoff (4 at 56; 4096) lives in the mini
//   stream instead: 64-byte mini sectors inside the root entry's (type 5)
//   stream, chained by the mini FAT (first sector 4 at 60).
// The workbook's data is the stream "Workbook" (Excel 97 and later) or
// "Book" (Excel 5); LibreOffice reads anything else as text rows.
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::size_t kHeaderFatSectors = 109;
constexpr std::size_t kDirectoryEntryBytes = 128;
constexpr std::size_t kMiniSectorBytes = 64;

std::uint32_t Le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

class CompoundFile {
 public:
  explicit CompoundFile(common::ReadOnlyFile& file) : m_file(file) {}

  // Whether the file is a well-formed compound file whose directory lists a
  // workbook stream. Every number read is checked against the file's size,
  // and every chain is followed at most once per sector of the file.
  bool HoldsWorkbook() { return FindWorkbook(); }

  // Whether every directory entry's name length fits the 64 bytes of its
  // name: freexl converts each entry's name by that length from a 64-byte
  // buffer on its stack, whatever the entry is, so a longer one makes it
  // read past the buffer.
  bool DirectoryNamesFit() {
    if (!FindWorkbook()) return false;
    std::vector<unsigned char> sector(m_sectorBytes);
    std::uint32_t at = m_directoryStart;
    for (std::uint64_t steps = 0; at != kEndOfChain; ++steps) {
      if (steps >= m_sectorCount || !ReadSector(at, sector)) return false;
      for (std::size_t e = 0; e + kDirectoryEntryBytes <= m_sectorBytes; e += kDirectoryEntryBytes)
        if (Le16(sector.data() + e + 64) > 64) return false;
      if (!NextSector(at, at)) return false;
    }
    return true;
  }

  // Up to maxBytes from the start of the workbook stream; empty when the
  // file holds none that can be read.
  std::string WorkbookStreamStart(std::size_t maxBytes) {
    if (!FindWorkbook()) return {};
    const std::uint64_t want = std::min<std::uint64_t>(maxBytes, m_streamSize);
    if (m_streamSize >= m_miniCutoff) return ReadChain(m_streamStart, want);
    // The mini stream and its FAT are small (under the cutoff per stream).
    const std::string mini = ReadChain(m_rootStart, std::min<std::uint64_t>(m_rootSize, m_file.Length()));
    const std::string miniFat = ReadChain(m_miniFatStart, m_file.Length());
    std::string out;
    std::uint32_t at = m_streamStart;
    for (std::uint64_t steps = 0; out.size() < want; ++steps) {
      const std::uint64_t offset = static_cast<std::uint64_t>(at) * kMiniSectorBytes;
      if (steps > mini.size() / kMiniSectorBytes || offset + kMiniSectorBytes > mini.size()) return {};
      out.append(mini, static_cast<std::size_t>(offset),
                 static_cast<std::size_t>(std::min<std::uint64_t>(kMiniSectorBytes, want - out.size())));
      if (out.size() < want) {
        if ((static_cast<std::uint64_t>(at) + 1) * 4 > miniFat.size()) return {};
        at = Le32(reinterpret_cast<const unsigned char*>(miniFat.data()) + 4 * static_cast<std::size_t>(at));
      }
    }
    return out;
  }

 private:
  bool FindWorkbook() {
    m_fatSectors.clear();
    unsigned char header[512];
    if (m_file.ReadAt(0, header, sizeof header) != static_cast<std::int64_t>(sizeof header)) return false;
    const std::uint16_t major = Le16(header + 26);
    const std::uint16_t shift = Le16(header + 30);
    if (Le16(header + 28) != 0xFFFE || !((major == 3 && shift == 9) || (major == 4 && shift == 12))) return false;
    m_sectorBytes = std::size_t{1} << shift;
    m_sectorCount = m_file.Length() >> shift;  // a last partial sector is not used
    if (m_sectorCount < 2) return false;
    m_miniCutoff = Le32(header + 56);
    m_miniFatStart = Le32(header + 60);
    const std::uint32_t fatCount = Le32(header + 44);
    if (fatCount == 0 || fatCount > m_sectorCount) return false;
    for (std::size_t i = 0; i < kHeaderFatSectors && m_fatSectors.size() < fatCount; ++i)
      m_fatSectors.push_back(Le32(header + 76 + 4 * i));
    std::uint32_t difat = Le32(header + 68);
    std::vector<unsigned char> sector(m_sectorBytes);
    for (std::uint64_t steps = 0; m_fatSectors.size() < fatCount; ++steps) {
      if (steps >= m_sectorCount || !ReadSector(difat, sector)) return false;
      const std::size_t words = m_sectorBytes / 4;
      for (std::size_t i = 0; i + 1 < words && m_fatSectors.size() < fatCount; ++i)
        m_fatSectors.push_back(Le32(sector.data() + 4 * i));
      difat = Le32(sector.data() + 4 * (words - 1));
    }
    m_directoryStart = Le32(header + 48);
    std::uint32_t at = m_directoryStart;
    for (std::uint64_t steps = 0; at != kEndOfChain; ++steps) {
      if (steps >= m_sectorCount || !ReadSector(at, sector)) return false;
      for (std::size_t e = 0; e + kDirectoryEntryBytes <= m_sectorBytes; e += kDirectoryEntryBytes) {
        if (sector[e + 66] == 5) {
          m_rootStart = Le32(sector.data() + e + 116);
          m_rootSize = Le32(sector.data() + e + 120);
        }
        if (IsWorkbookStream(sector.data() + e)) {
          m_streamStart = Le32(sector.data() + e + 116);
          m_streamSize = Le32(sector.data() + e + 120);
          return true;
        }
      }
      if (!NextSector(at, at)) return false;
    }
    return false;
  }

  // Up to want bytes of the regular sector chain from first; empty when the
  // chain breaks before them (a chain's end before want is not a break).
  std::string ReadChain(std::uint32_t first, std::uint64_t want) {
    std::string out;
    std::vector<unsigned char> sector(m_sectorBytes);
    std::uint32_t at = first;
    for (std::uint64_t steps = 0; out.size() < want && at != kEndOfChain; ++steps) {
      if (steps >= m_sectorCount || !ReadSector(at, sector)) return {};
      out.append(reinterpret_cast<const char*>(sector.data()),
                 static_cast<std::size_t>(std::min<std::uint64_t>(m_sectorBytes, want - out.size())));
      if (out.size() < want && !NextSector(at, at)) return {};
    }
    return out;
  }

  bool ReadSector(std::uint32_t n, std::vector<unsigned char>& out) {
    if (n >= m_sectorCount) return false;
    return m_file.ReadAt((static_cast<std::uint64_t>(n) + 1) * m_sectorBytes, out.data(), m_sectorBytes) ==
           static_cast<std::int64_t>(m_sectorBytes);
  }

  bool NextSector(std::uint32_t n, std::uint32_t& next) {
    const std::size_t perSector = m_sectorBytes / 4;
    const std::size_t index = n / perSector;
    if (index >= m_fatSectors.size()) return false;
    const std::uint32_t fatSector = m_fatSectors[index];
    if (fatSector >= m_sectorCount) return false;
    unsigned char word[4];
    const std::uint64_t offset = (static_cast<std::uint64_t>(fatSector) + 1) * m_sectorBytes + (n % perSector) * 4;
    if (m_file.ReadAt(offset, word, sizeof word) != 4) return false;
    next = Le32(word);
    return true;
  }

  static bool IsWorkbookStream(const unsigned char* entry) {
    if (entry[66] != 2) return false;
    const std::uint16_t nameBytes = Le16(entry + 64);
    if (nameBytes < 2 || nameBytes > 64 || nameBytes % 2 != 0) return false;
    std::string name;
    for (std::size_t i = 0; i + 2 < nameBytes; i += 2) {
      const std::uint16_t c = Le16(entry + i);
      if (c >= 0x80) return false;
      name.push_back(static_cast<char>(std::tolower(c)));
    }
    return name == "workbook" || name == "book";
  }

  common::ReadOnlyFile& m_file;
  std::size_t m_sectorBytes = 512;
  std::uint64_t m_sectorCount = 0;
  std::vector<std::uint32_t> m_fatSectors;
  std::uint32_t m_miniCutoff = 4096;
  std::uint32_t m_directoryStart = kEndOfChain;
  std::uint32_t m_streamStart = 0;
  std::uint32_t m_streamSize = 0;
  std::uint32_t m_rootStart = kEndOfChain;  // the mini stream's container
  std::uint32_t m_rootSize = 0;
  std::uint32_t m_miniFatStart = kEndOfChain;
};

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
    // The converter would read any other compound file (or bytes behind the
    // signature) as text and hand back its lines as rows.
    if (!CompoundFile(file).HoldsWorkbook())
      return WorkbookFailure(WorkbookError::kNotWorkbook,
                             "“" + displayName + "”不是Excel 97-2003工作簿（.xls）或已损坏：文件里没有工作簿数据。");
  } else if (kind == WorkbookKind::kXlsx) {
    if (first.substr(0, kZipSignature.size()) != kZipSignature)
      return WorkbookFailure(WorkbookError::kNotWorkbook, "“" + displayName + "”不是Excel工作簿（.xlsx）或已损坏。");
  }
  return {};
}

std::string ReadXlsWorkbookStreamStart(const std::string& path, std::size_t maxBytes) {
  common::ReadOnlyFile file;
  std::string reason;
  if (file.Open(common::PathFromUtf8(path), reason) != common::ReadOnlyFile::OpenStatus::kOpened) return {};
  return CompoundFile(file).WorkbookStreamStart(maxBytes);
}

bool XlsDirectoryNamesFit(const std::string& path) {
  common::ReadOnlyFile file;
  std::string reason;
  if (file.Open(common::PathFromUtf8(path), reason) != common::ReadOnlyFile::OpenStatus::kOpened) return false;
  return CompoundFile(file).DirectoryNamesFit();
}

std::string FileNameOf(const std::string& path) { return common::Utf8FromPath(common::PathFromUtf8(path).filename()); }

std::string ExtensionOf(const std::string& path) {
  std::string ext = common::Utf8FromPath(common::PathFromUtf8(path).extension());
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace workbook
