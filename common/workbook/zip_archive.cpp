/*
 * Reads parts out of a zip archive and writes new archives, both through libzip. The reader checks
 * a part's declared size against a limit and a running total, then hands the inflated bytes to a
 * sink in chunks; reading into a string is the same path with an appending sink. The writer goes
 * through Create, then Add or AddProduced, then Close. Adding only registers a source: libzip
 * pulls the bytes during Close, so buffers and producers must live until then. The archive is
 * built in memory and copied to its path at the end.
 */
#include "common/workbook/zip_archive.h"

#include <sys/stat.h>
#include <zip.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "common/platform/atomic_file.h"
#include "common/platform/file_open.h"

namespace workbook {
namespace {

// Every entry is stamped 1 January 2000, 00:00 in DOS form (no time zone
// involved): any fixed time will do; it keeps output reproducible.
constexpr zip_uint16_t kFixedDosTime = 0;
// The year since 1980 sits from bit 9 up, the month from bit 5, the day in the low bits: 10240 +
// 32 + 1 = 10273.
constexpr zip_uint16_t kFixedDosDate = ((2000 - 1980) << 9) | (1 << 5) | 1;

std::string MegaBytes(std::uint64_t bytes) { return std::to_string(bytes >> 20); }

}  // namespace

ZipReader::~ZipReader() { Close(); }

void ZipReader::Close() {
  // Closes without writing anything back. The pointer is cleared next, so a second Close or the
  // destructor finds nothing to do.
  if (m_zip != nullptr) zip_discard(m_zip);
  m_zip = nullptr;
}

WorkbookStatus ZipReader::Open(const std::string& path, const std::string& displayName) {
  m_displayName = displayName;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR)
      return WorkbookFailure(WorkbookError::kFileMissing, "找不到文件“" + displayName + "”。");
    return WorkbookFailure(WorkbookError::kUnreadable,
                           "无法打开“" + displayName + "”：" + std::strerror(errno) + "。");
  }
  if (!S_ISREG(st.st_mode))
    return WorkbookFailure(WorkbookError::kNotWorkbook, "“" + displayName + "”不是文件。");
  int err = 0;
  m_zip = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (m_zip != nullptr) return {};
  // The file can still vanish or become unreadable after the stat above, so those cases are told
  // apart again; whatever else libzip objects to counts as not being a workbook.
  switch (err) {
    case ZIP_ER_NOENT:
      return WorkbookFailure(WorkbookError::kFileMissing, "找不到文件“" + displayName + "”。");
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
      return WorkbookFailure(WorkbookError::kUnreadable,
                             "无法读取“" + displayName +
                                 "”：文件可能被其他程序占用或没有读取权限。");
    default:
      return WorkbookFailure(WorkbookError::kNotWorkbook,
                             "“" + displayName + "”不是Excel工作簿（.xlsx）或已损坏。");
  }
}

bool ZipReader::Has(const std::string& name) const {
  return m_zip != nullptr && zip_name_locate(m_zip, name.c_str(), 0) >= 0;
}

std::vector<std::string> ZipReader::Names() const {
  std::vector<std::string> names;
  if (m_zip == nullptr) return names;
  zip_int64_t count = zip_get_num_entries(m_zip, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(m_zip, static_cast<zip_uint64_t>(i), 0);
    // An entry without a readable name is skipped, so a position in the result need not be the
    // entry's index in the archive.
    if (name != nullptr) names.emplace_back(name);
  }
  return names;
}

WorkbookStatus ZipReader::Read(const std::string& name, std::string& data, std::uint64_t limit) {
  data.clear();
  WorkbookStatus status = ReadParts(name, limit, [&](const char* bytes, std::size_t size) {
    data.append(bytes, size);
    return true;
  });
  // Chunks delivered before a failure are dropped, so the caller gets the whole part or an empty
  // string.
  if (!status.ok()) data.clear();
  return status;
}

WorkbookStatus ZipReader::ReadStream(const std::string& name,
                                     const std::function<bool(const char*, std::size_t)>& sink) {
  return ReadParts(name, kMaxStreamedPartBytes, sink);
}

WorkbookStatus ZipReader::ReadParts(const std::string& name, std::uint64_t limit,
                                    const std::function<bool(const char*, std::size_t)>& sink) {
  const std::string where = "工作簿“" + m_displayName + "”";
  // With no archive open the index is -1 too, so that case is reported as a missing part.
  zip_int64_t index = m_zip == nullptr ? -1 : zip_name_locate(m_zip, name.c_str(), 0);
  if (index < 0)
    return WorkbookFailure(WorkbookError::kMalformed, where + "缺少部件 " + name + "。");
  zip_stat_t st;
  zip_stat_init(&st);
  // The size must be known, not just the entry found: both the limits and the read loop below rest
  // on it.
  if (zip_stat_index(m_zip, static_cast<zip_uint64_t>(index), 0, &st) != 0 ||
      (st.valid & ZIP_STAT_SIZE) == 0)
    return WorkbookFailure(WorkbookError::kMalformed, where + "的部件 " + name + " 无法读取。");
  // Checked before a single byte is inflated: the declared size bounds the work.
  if (st.size > limit || m_inflated + st.size > kMaxInflatedBytes)
    return WorkbookFailure(WorkbookError::kTooLarge,
                           where + "的部件 " + name + " 解压后超过 " + MegaBytes(limit) +
                               " MB，拒绝读取（可能是恶意压缩包）。");
  zip_file_t* file = zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0);
  if (file == nullptr)
    return WorkbookFailure(WorkbookError::kMalformed,
                           where + "的部件 " + name + " 无法解压：" + zip_strerror(m_zip) + "。");
  // The full declared size is charged before reading, so a part read twice counts twice, and one
  // whose sink stops early still counts whole.
  m_inflated += st.size;
  constexpr std::size_t kChunk = 256 << 10;
  std::unique_ptr<char[]> chunk(new char[kChunk]);
  std::uint64_t got = 0;
  bool failed = false;
  bool stopped = false;
  while (got < st.size) {
    // Asks for no more than the declared size has left: a part of 600 KiB is read with requests of
    // at most 256, 256 and 88 KiB if each is filled.
    zip_int64_t n = zip_fread(file, chunk.get(), std::min<std::uint64_t>(kChunk, st.size - got));
    // Zero is the end of the data before the declared size was reached, a negative value a read
    // error; both mean a damaged part.
    if (n <= 0) {
      failed = true;
      break;
    }
    got += static_cast<std::uint64_t>(n);
    if (!sink(chunk.get(), static_cast<std::size_t>(n))) {
      // A stop by the sink is no failure here: the status stays ok, and the caller has to remember
      // that it stopped.
      stopped = true;
      break;
    }
  }
  // One byte is asked for past the declared end. Only 0 is good: 1 means more data than declared,
  // -1 an error met at the end.
  char extra = 0;
  // A part that inflates beyond what it declares is a forged entry.
  if (!failed && !stopped && zip_fread(file, &extra, 1) != 0) failed = true;
  zip_fclose(file);
  if (failed)
    return WorkbookFailure(WorkbookError::kMalformed,
                           where + "的部件 " + name + " 已损坏（解压长度与记录不符）。");
  return {};
}

namespace {

// Deflate level 1: a sheet compresses nearly as well as at 6 in a fraction
// of the time.
constexpr zip_uint32_t kDeflateLevel = 1;

// Returns a copy, because the text belongs to the error object and is gone after zip_error_fini.
std::string LibzipError(zip_error_t* error) { return zip_error_strerror(error); }

// A libzip source over an EntryProducer: the size is learnt by a dry run so
// that the entry's headers are exact (no ZIP64 guess for an unknown size).
struct ProducedSource {
  explicit ProducedSource(EntryProducer& p) : producer(p) { zip_error_init(&error); }
  // Held by reference and read again during zip_close, so the caller's producer must outlive
  // ZipWriter::Close.
  EntryProducer& producer;
  zip_uint64_t size = 0;
  // The piece being handed out: bytes before offset are already given to libzip. Once done is set
  // the producer is not asked again until the next open.
  std::string pending;
  std::size_t offset = 0;
  bool done = false;
  zip_error_t error;
};

zip_int64_t ProducedCallback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* source = static_cast<ProducedSource*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      // The dry run, or an earlier pass, has left the producer at its end, so each open starts it
      // over.
      source->producer.Rewind();
      source->pending.clear();
      source->offset = 0;
      source->done = false;
      return 0;
    case ZIP_SOURCE_READ: {
      auto* out = static_cast<char*>(data);
      zip_uint64_t given = 0;
      try {
        // Fills the request across piece borders. For a length of 10 and pieces of 4 and 8 bytes
        // it copies 4, then 6, and the next read begins with the 2 left over.
        while (given < length) {
          if (source->offset == source->pending.size()) {
            // Tested only when pending is used up, so bytes that Next adds while returning false
            // are still delivered.
            if (source->done) break;
            source->pending.clear();
            source->offset = 0;
            if (!source->producer.Next(source->pending)) source->done = true;
            continue;
          }
          std::size_t n = std::min<std::size_t>(length - given, source->pending.size() - source->offset);
          std::memcpy(out + given, source->pending.data() + source->offset, n);
          source->offset += n;
          given += n;
        }
      } catch (const std::bad_alloc&) {
        // The exception must not cross libzip's C frames; it is kept as an error that libzip
        // fetches with ZIP_SOURCE_ERROR.
        zip_error_set(&source->error, ZIP_ER_MEMORY, 0);
        return -1;
      }
      return static_cast<zip_int64_t>(given);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = source->size;
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE:
      zip_error_fini(&source->error);
      // The state belongs to the libzip source and goes with it; nothing may use it after this.
      delete source;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace

// An archive that was not closed is discarded, and no file is written. m_archive is a reference of
// its own, so it is released separately.
ZipWriter::~ZipWriter() {
  if (m_zip != nullptr) zip_discard(m_zip);
  if (m_archive != nullptr) zip_source_free(m_archive);
}

bool ZipWriter::Create(const std::string& path, std::string& error) {
  m_path = path;
  zip_error_t ze;
  zip_error_init(&ze);
  m_archive = zip_source_buffer_create(nullptr, 0, 0, &ze);
  if (m_archive != nullptr) {
    zip_source_keep(m_archive);  // read back after zip_close
    m_zip = zip_open_from_source(m_archive, ZIP_TRUNCATE, &ze);
  }
  if (m_zip == nullptr) {
    error = path + ": " + LibzipError(&ze);
    zip_error_fini(&ze);
    return false;
  }
  zip_error_fini(&ze);
  return true;
}

bool ZipWriter::Added(long long index, std::string& error) {
  if (index < 0) {
    error = m_path + ": " + zip_strerror(m_zip);
    return false;
  }
  zip_set_file_compression(m_zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, kDeflateLevel);
  zip_file_set_dostime(m_zip, static_cast<zip_uint64_t>(index), kFixedDosTime, kFixedDosDate, 0);
  return true;
}

bool ZipWriter::Add(const std::string& name, std::string data, std::string& error) {
  // libzip is given a pointer, not a copy (the last argument 0 also leaves freeing to us), so the
  // bytes must stay in place until zip_close has read them.
  m_buffers.push_back(std::move(data));
  const std::string& kept = m_buffers.back();
  zip_source_t* source = zip_source_buffer(m_zip, kept.data(), kept.size(), 0);
  if (source == nullptr) {
    error = m_path + ": " + zip_strerror(m_zip);
    return false;
  }
  zip_int64_t index = zip_file_add(m_zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  // The archive takes over the source only when the add succeeds; otherwise it is still ours to
  // free.
  if (index < 0) zip_source_free(source);
  return Added(index, error);
}

bool ZipWriter::AddProduced(const std::string& name, EntryProducer& producer, std::string& error) {
  auto* state = new ProducedSource(producer);
  std::string piece;
  // The dry run counts the bytes. The producer must give the same bytes after the next Rewind, or
  // the size told to libzip would not match.
  producer.Rewind();
  while (producer.Next(piece)) {
    state->size += piece.size();
    piece.clear();
  }
  // The call that returns false may still have added a last piece, which the read callback
  // delivers too.
  state->size += piece.size();
  zip_source_t* source = zip_source_function(m_zip, ProducedCallback, state);
  if (source == nullptr) {
    // Without a source there is no ZIP_SOURCE_FREE call, so the state is released by hand. Further
    // down, zip_source_free does it through the callback.
    zip_error_fini(&state->error);
    delete state;
    error = m_path + ": " + zip_strerror(m_zip);
    return false;
  }
  zip_int64_t index = zip_file_add(m_zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) zip_source_free(source);
  return Added(index, error);
}

bool ZipWriter::Close(std::string& error) {
  if (m_zip == nullptr) return false;
  // Entries are read and compressed here, including the second pass over each producer.
  bool ok = zip_close(m_zip) == 0;
  if (!ok) {
    error = m_path + ": " + zip_strerror(m_zip);
    // A failed zip_close leaves the archive open, so it has to be discarded, after its message has
    // been copied.
    zip_discard(m_zip);
  }
  m_zip = nullptr;
  // Safe to drop only now that no libzip source points into the buffers.
  m_buffers.clear();
  if (ok) {
    // The assembled archive, written to its file in one atomic step.
    zip_stat_t st;
    ok = zip_source_stat(m_archive, &st) == 0 && zip_source_open(m_archive) == 0;
    if (ok) {
      common::AtomicFile file(common::PathFromUtf8(m_path));
      ok = file.Open();
      char chunk[1 << 16];
      for (zip_int64_t n = 0; ok && (n = zip_source_read(m_archive, chunk, sizeof chunk)) > 0;) ok = file.Write(chunk, static_cast<std::size_t>(n));
      zip_source_close(m_archive);
      ok = ok && file.Commit();
      if (!ok) error = file.Error();
    } else {
      error = m_path + ": " + zip_error_strerror(zip_source_error(m_archive));
    }
  }
  // Gives up the reference kept in Create, and the archive's bytes in memory with it.
  zip_source_free(m_archive);
  m_archive = nullptr;
  return ok;
}

}  // namespace workbook
