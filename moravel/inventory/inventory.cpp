/*
 * Keeps devices, runs and results in one SQLite file through a single connection. Open refuses a
 * file that is not an inventory before it writes anything, then brings the tables up to date in
 * one transaction. A run goes from BeginRun, which gives its id, through RecordResults, which adds
 * each result to the run's table and to the exchange log and may update the device's row, to
 * EndRun, which stores the totals. Reads and writes on an open inventory take m_mutex, as they
 * share the connection; RecordLocked relies on its caller for that.
 */
#include "moravel/inventory/inventory.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "common/platform/file_open.h"
#include "common/platform/local_time.h"

namespace moravel::inventory {
namespace {

// Each step takes the schema from the version before it to its own number;
// steps are never edited once released, only added.
constexpr const char* kVersion1 = R"sql(
CREATE TABLE devices(
  address INTEGER PRIMARY KEY,
  ip TEXT NOT NULL,
  number TEXT,
  name TEXT,
  first_seen TEXT,
  last_seen TEXT,
  version TEXT,
  version_read TEXT,
  last_outcome TEXT,
  last_message TEXT,
  last_run INTEGER);
CREATE TABLE runs(
  id INTEGER PRIMARY KEY,
  job TEXT NOT NULL,
  argument TEXT NOT NULL,
  list TEXT NOT NULL,
  program TEXT NOT NULL,
  user TEXT NOT NULL,
  started TEXT NOT NULL,
  ended TEXT,
  total INTEGER NOT NULL,
  ok INTEGER, failed INTEGER, unconfirmed INTEGER, skipped INTEGER);
CREATE TABLE results(
  run INTEGER NOT NULL REFERENCES runs(id),
  row INTEGER NOT NULL,
  address INTEGER,
  ip TEXT NOT NULL,
  outcome TEXT NOT NULL,
  message TEXT NOT NULL,
  attempts INTEGER NOT NULL,
  seconds REAL NOT NULL,
  version_before TEXT,
  version_after TEXT,
  finished TEXT NOT NULL,
  PRIMARY KEY(run, row)) WITHOUT ROWID;
)sql";

// A log that only grows: results holds one row per run and row number, while exchanges keeps an
// entry for each recording. The results already there are copied in order of their finish time, so
// that ids follow time, which History sorts by. The index on (address, id) serves that query, both
// its filter and its order.
constexpr const char* kVersion2 = R"sql(
CREATE TABLE exchanges(
  id INTEGER PRIMARY KEY,
  at TEXT NOT NULL,
  run INTEGER REFERENCES runs(id),
  address INTEGER,
  ip TEXT NOT NULL,
  outcome TEXT NOT NULL,
  message TEXT NOT NULL);
CREATE INDEX exchanges_by_address ON exchanges(address, id);
INSERT INTO exchanges(at, run, address, ip, outcome, message)
  SELECT finished, run, address, ip, outcome, message FROM results ORDER BY finished, run, row;
)sql";

// The index is the version a step starts from: kSteps[0] makes version 1 out of an empty file,
// kSteps[1] makes version 2 out of version 1.
constexpr const char* kSteps[] = {kVersion1, kVersion2};
// Open's loop runs up to kSchemaVersion and would read past the array if a step were missing.
static_assert(std::size(kSteps) == kSchemaVersion, "one step per schema version");

std::string Reason(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

// One prepared statement, finalised with the object.
class Statement {
 public:
  // A failed prepare leaves the statement null, which Ok() reports. The caller has to ask Ok()
  // before binding, and read the reason before the connection is used for something else.
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK) m_statement = nullptr;
  }
  // Finalising a null statement does nothing, so this also fits a failed prepare.
  ~Statement() { sqlite3_finalize(m_statement); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool Ok() const { return m_statement != nullptr; }
  // Ready to be bound and stepped again.
  void Reset() {
    // A reset alone keeps the bound values. Clearing them makes a parameter that is not bound
    // again NULL, not the value of the result before.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
  }
  void Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string may go away before the
    // statement is stepped. Parameters count from 1, while the columns read below count from 0.
    sqlite3_bind_text(m_statement, index, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
  }
  void Bind(int index, std::int64_t number) { sqlite3_bind_int64(m_statement, index, number); }
  void Bind(int index, double number) { sqlite3_bind_double(m_statement, index, number); }
  void BindNull(int index) { sqlite3_bind_null(m_statement, index); }
  void BindMaybe(int index, const std::optional<std::string>& text) {
    if (text) Bind(index, std::string_view(*text));
    else BindNull(index);
  }
  // Empty text is "none given".
  void BindOrNull(int index, const std::string& text) {
    if (text.empty()) BindNull(index);
    else Bind(index, std::string_view(text));
  }
  // SQLITE_ROW or SQLITE_DONE; anything else is an error.
  int Step() { return sqlite3_step(m_statement); }
  // For statements that give no rows: SQLITE_ROW would count as a failure here.
  bool Run() { return Step() == SQLITE_DONE; }

  std::string Text(int column) const {
    // The text is asked for before its length, because this call may convert the value and
    // sqlite3_column_bytes then gives the size of the UTF-8 form. Passing the size keeps text with
    // a NUL inside whole. A NULL column gives an empty string; MaybeText tells the two apart.
    const auto* text = sqlite3_column_text(m_statement, column);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<size_t>(sqlite3_column_bytes(m_statement, column)))
                : std::string();
  }
  std::optional<std::string> MaybeText(int column) const {
    if (sqlite3_column_type(m_statement, column) == SQLITE_NULL) return std::nullopt;
    return Text(column);
  }
  std::int64_t Int(int column) const { return sqlite3_column_int64(m_statement, column); }
  double Real(int column) const { return sqlite3_column_double(m_statement, column); }
  bool IsNull(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }

 private:
  sqlite3_stmt* m_statement = nullptr;
};

bool Exec(sqlite3* db, const char* sql, std::string& error) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  // SQLite allocates the message, so it is copied and then given back with sqlite3_free, which
  // accepts null.
  error = message ? message : Reason(db);
  sqlite3_free(message);
  return false;
}

bool IntPragma(sqlite3* db, const char* sql, std::int64_t& value, std::string& error) {
  // Works for any query whose first row starts with a number; Open also counts the schema's
  // objects with it. The statement is finalised on return, so no read stays open behind it.
  Statement statement(db, sql);
  if (!statement.Ok() || statement.Step() != SQLITE_ROW) {
    error = Reason(db);
    return false;
  }
  value = statement.Int(0);
  return true;
}

// A transaction that rolls back unless committed. IMMEDIATE takes the write
// lock at once, so a busy file is waited for here (the busy time-out) rather
// than failing half-way through.
class Transaction {
 public:
  explicit Transaction(sqlite3* db) : m_db(db) {}
  ~Transaction() {
    if (m_open) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  bool Begin(std::string& error) {
    // Stays false when BEGIN fails, so the destructor does not roll back a transaction that was
    // never opened.
    m_open = Exec(m_db, "BEGIN IMMEDIATE", error);
    return m_open;
  }
  bool Commit(std::string& error) {
    // After a failed COMMIT m_open is still true and the destructor rolls the changes back.
    if (!Exec(m_db, "COMMIT", error)) return false;
    m_open = false;
    return true;
  }

 private:
  sqlite3* m_db;
  bool m_open = false;
};

constexpr char kSqliteHeader[] = "SQLite format 3";  // 16 bytes with its NUL

// Before SQLite sees the file: a non-file or a file that is no SQLite
// database is refused without being opened for writing.
bool CheckFile(const std::string& path, bool create, bool& exists, std::string& error) {
  const std::filesystem::path file = common::PathFromUtf8(path);
  // With an error code given, status reports a failure through it and does not throw.
  std::error_code code;
  const auto status = std::filesystem::status(file, code);
  exists = std::filesystem::exists(status);
  if (!exists) {
    if (!create) error = "no inventory here";
    return create;
  }
  if (!std::filesystem::is_regular_file(status)) {
    error = "not a file";
    return false;
  }
  std::FILE* in = common::OpenFile(file, "rb");
  if (in == nullptr) {
    error = std::string("cannot be read: ") + std::strerror(errno);
    return false;
  }
  char header[sizeof kSqliteHeader] = {};
  const size_t got = std::fread(header, 1, sizeof header, in);
  std::fclose(in);
  // An empty file is a new inventory (SQLite makes one in it).
  if (got == 0) return true;
  // A file of 1 to 15 bytes is too short for the header and is refused as well; memcmp runs only
  // when all 16 bytes were read.
  if (got < sizeof header || std::memcmp(header, kSqliteHeader, sizeof header) != 0) {
    error = "not an inventory (not an SQLite database); it is left as it is";
    return false;
  }
  return true;
}

}  // namespace

// The statements every recorded result runs, prepared once per connection:
// preparing them again for each of 10,000 results cost more than writing.
struct RecordStatements {
  // For a device already known, coalesce(excluded.x, x) takes the new value unless it is NULL, so
  // binding NULL means "leave as it is". first_seen has the order reversed: the stored time wins.
  // ?5 fills both times of a new device. Seen first at 08:00 and again at 09:00, a device keeps
  // first_seen 08:00 and gets last_seen 09:00; a result with ?5 NULL changes neither. ip is
  // replaced each time. In results, recording the same run and row again replaces the earlier row.
  explicit RecordStatements(sqlite3* db)
      : result(db,
               "INSERT OR REPLACE INTO results(run, row, address, ip, outcome, message, "
               "attempts, seconds, version_before, version_after, finished) "
               "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        log(db,
            "INSERT INTO exchanges(at, run, address, ip, outcome, message) "
            "VALUES(?, ?, ?, ?, ?, ?)"),
        device(db,
               "INSERT INTO devices(address, ip, number, name, first_seen, last_seen, version, "
               "version_read, last_outcome, last_message, last_run) "
               "VALUES(?1, ?2, ?3, ?4, ?5, ?5, ?6, ?7, ?8, ?9, ?10) "
               "ON CONFLICT(address) DO UPDATE SET ip = excluded.ip, "
               "number = coalesce(excluded.number, number), name = coalesce(excluded.name, name), "
               "first_seen = coalesce(first_seen, excluded.first_seen), "
               "last_seen = coalesce(excluded.last_seen, last_seen), "
               "version = coalesce(excluded.version, version), "
               "version_read = coalesce(excluded.version_read, version_read), "
               "last_outcome = coalesce(excluded.last_outcome, last_outcome), "
               "last_message = coalesce(excluded.last_message, last_message), "
               "last_run = coalesce(excluded.last_run, last_run)") {}
  bool Ok() const { return result.Ok() && log.Ok() && device.Ok(); }
  Statement result;
  Statement log;
  Statement device;
};

std::string LocalTimeText() {
  std::tm local{};
  if (!common::LocalTime(std::time(nullptr), local)) return "1970-01-01 00:00:00";
  char text[64];
  // Fixed width with the largest unit first, so comparing two such texts as strings also compares
  // their times; the queries' ORDER BY finished and last_seen < ?1 depend on it. tm_year counts
  // from 1900 and tm_mon from 0, hence the additions.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

std::unique_ptr<Inventory> Inventory::Open(const std::string& path, bool create,
                                           std::string& error) {
  // Puts the path in front of the reason and gives null, so that each refusal below can be a
  // single return.
  const auto fail = [&](const std::string& reason) {
    error = path + ": " + reason;
    return nullptr;
  };
  bool exists = false;
  std::string reason;
  if (!CheckFile(path, create, exists, reason)) return fail(reason);

  sqlite3* db = nullptr;
  // Without SQLITE_OPEN_CREATE a missing file is an error, so a file that vanished after CheckFile
  // is not made anew when create is false.
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) |
                    SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_EXRESCODE;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    reason = Reason(db);
    // SQLite usually hands out a connection even when opening fails, and it must be closed. The
    // reason is read first, as it lives in that connection.
    sqlite3_close(db);
    return fail("cannot be opened: " + reason);
  }
  // From here on the object owns the connection, so each failing return below closes it. The busy
  // time-out is set before the first read, which may already meet a lock.
  std::unique_ptr<Inventory> inventory(new Inventory(path, db));
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db, 1);

  // What the file is, read before anything is written to it.
  std::int64_t applicationId = 0, version = 0, objects = 0;
  // SQLite opens a file without reading it through, so a damaged one may first show itself in
  // these reads.
  if (!IntPragma(db, "PRAGMA application_id", applicationId, reason) ||
      !IntPragma(db, "PRAGMA user_version", version, reason) ||
      !IntPragma(db, "SELECT count(*) FROM sqlite_master", objects, reason)) {
    return fail("damaged or not an inventory: " + reason);
  }
  // An empty database passes whatever its id, because a new file has not been stamped yet.
  if (objects > 0 && applicationId != kApplicationId) {
    return fail("not an inventory (another program's SQLite database); it is left as it is");
  }
  if (version > kSchemaVersion) {
    return fail("written by a newer Moravel (inventory version " + std::to_string(version) +
                ", this one knows up to " + std::to_string(kSchemaVersion) + ")");
  }
  // quick_check gives a single row "ok" or a row per problem, of which the first is reported. A
  // database without objects has nothing to check.
  if (objects > 0) {
    Statement check(db, "PRAGMA quick_check");
    if (!check.Ok() || check.Step() != SQLITE_ROW) return fail("damaged: " + Reason(db));
    if (check.Text(0) != "ok") return fail("damaged: " + check.Text(0));
  }

  // foreign_keys is off by default, holds for this connection only and cannot be changed inside a
  // transaction, so it is set before the one below. With it on, a result for a run that does not
  // exist is refused. In WAL mode readers do not block the writer; with synchronous=NORMAL a power
  // cut may lose the last commits but does not damage the file.
  if (!Exec(db, "PRAGMA journal_mode=WAL", reason) ||
      !Exec(db, "PRAGMA synchronous=NORMAL", reason) ||
      !Exec(db, "PRAGMA journal_size_limit=1048576", reason) ||
      !Exec(db, "PRAGMA foreign_keys=ON", reason)) {
    return fail("cannot be written: " + reason);
  }
  if (version < kSchemaVersion) {
    Transaction transaction(db);
    if (!transaction.Begin(reason)) return fail("cannot be written: " + reason);
    // Another program may have brought it up to date while this one waited.
    if (!IntPragma(db, "PRAGMA user_version", version, reason)) return fail(reason);
    // A file at version 1 runs only kSteps[1]; one that another program has just brought to
    // version 2 runs none. SQLite can roll back table changes, so when a step fails the
    // transaction's destructor restores the file as it was, before the inventory closes the
    // connection.
    for (std::int64_t step = version; step < kSchemaVersion; ++step) {
      if (!Exec(db, kSteps[step], reason)) {
        return fail("cannot be brought to inventory version " + std::to_string(step + 1) + ": " +
                    reason);
      }
    }
    const std::string stamp = "PRAGMA application_id=" + std::to_string(kApplicationId) +
                              "; PRAGMA user_version=" + std::to_string(kSchemaVersion);
    if (!Exec(db, stamp.c_str(), reason) || !transaction.Commit(reason)) {
      return fail("cannot be written: " + reason);
    }
  }
  return inventory;
}

Inventory::Inventory(std::string path, sqlite3* db) : m_path(std::move(path)), m_db(db) {}

Inventory::~Inventory() {
  m_record.reset();  // finalised before the connection closes
  sqlite3_close(m_db);
}

// Gives the new run's id, or 0 on failure; ids that SQLite assigns here start at 1. ended and the
// totals stay NULL until EndRun, which is how an unfinished run is known.
std::int64_t Inventory::BeginRun(const RunStart& start, std::string& error) {
  std::lock_guard lock(m_mutex);
  Statement insert(m_db,
                   "INSERT INTO runs(job, argument, list, program, user, started, total) "
                   "VALUES(?, ?, ?, ?, ?, ?, ?)");
  if (!insert.Ok()) {
    error = Reason(m_db);
    return 0;
  }
  insert.Bind(1, start.job);
  insert.Bind(2, start.argument);
  insert.Bind(3, start.list);
  insert.Bind(4, start.program);
  insert.Bind(5, start.user);
  insert.Bind(6, start.started);
  insert.Bind(7, start.total);
  if (!insert.Run()) {
    error = Reason(m_db);
    return 0;
  }
  // id is an INTEGER PRIMARY KEY and so the same as the rowid. The value belongs to the
  // connection, and m_mutex keeps another thread's insert from coming in between.
  return sqlite3_last_insert_rowid(m_db);
}

// Needs m_mutex held and a transaction open. It may fail after the first of its up to three
// writes, and only the caller's rollback takes that one back.
bool Inventory::RecordLocked(std::int64_t run, const ResultRecord& r, std::string& error) {
  if (!m_record) {
    m_record = std::make_unique<RecordStatements>(m_db);
    if (!m_record->Ok()) {
      error = Reason(m_db);
      // Dropped so that the next call prepares them again and does not bind to null statements.
      m_record.reset();
      return false;
    }
  }
  Statement& result = m_record->result;
  Statement& log = m_record->log;
  Statement& device = m_record->device;
  // Reset before binding: SQLite refuses to bind to a statement that was stepped and not reset,
  // and the last result left these that way, even if it failed.
  result.Reset();
  log.Reset();
  device.Reset();
  result.Bind(1, run);
  result.Bind(2, static_cast<std::int64_t>(r.row));
  if (r.address) result.Bind(3, static_cast<std::int64_t>(*r.address));
  else result.BindNull(3);
  result.Bind(4, r.ip);
  result.Bind(5, r.outcome);
  result.Bind(6, r.message);
  result.Bind(7, static_cast<std::int64_t>(r.attempts));
  result.Bind(8, r.seconds);
  result.BindMaybe(9, r.versionBefore);
  result.BindMaybe(10, r.versionAfter);
  result.Bind(11, r.finished);
  log.Bind(1, r.finished);
  log.Bind(2, run);
  if (r.address) log.Bind(3, static_cast<std::int64_t>(*r.address));
  else log.BindNull(3);
  log.Bind(4, r.ip);
  log.Bind(5, r.outcome);
  log.Bind(6, r.message);
  // The log entry is not tried once the result has failed, so Reason still describes the first
  // failure.
  if (!result.Run() || !log.Run()) {
    error = Reason(m_db);
    return false;
  }
  // A skipped or not-run device was not worked on: its row keeps its last result.
  const bool workedOn = r.outcome != "skipped" && r.outcome != "not-run";
  // devices is keyed by address, so a result without one has no row to update. A skipped result
  // goes on only if it brings a version: then the version and its time are stored, and the last
  // outcome stays.
  if (!r.address || (!workedOn && !r.versionAfter)) return true;
  device.Bind(1, static_cast<std::int64_t>(*r.address));
  device.Bind(2, r.ip);
  // An empty number or name becomes NULL, so a list without these columns does not wipe what an
  // earlier one gave.
  device.BindOrNull(3, r.number);
  device.BindOrNull(4, r.name);
  // A failed device that did not answer keeps its old last_seen. Reading a version counts as
  // seeing the device, even when seen is not set.
  if (r.seen || r.versionAfter) device.Bind(5, r.finished);
  else device.BindNull(5);
  device.BindMaybe(6, r.versionAfter);
  if (r.versionAfter) device.Bind(7, r.finished);
  else device.BindNull(7);
  // Outcome, message and run change together or not at all, so last_run names the run that the
  // last outcome came from.
  if (workedOn) {
    device.Bind(8, r.outcome);
    device.Bind(9, r.message);
    device.Bind(10, run);
  } else {
    device.BindNull(8);
    device.BindNull(9);
    device.BindNull(10);
  }
  if (!device.Run()) {
    error = Reason(m_db);
    return false;
  }
  return true;
}

bool Inventory::RecordResult(std::int64_t run, const ResultRecord& result, std::string& error) {
  return RecordResults(run, {result}, error);
}

// All or nothing: one failing result returns with the transaction open, and its destructor undoes
// the results before it. The lock is declared first and so released last, which keeps the rollback
// under the mutex.
bool Inventory::RecordResults(std::int64_t run, const std::vector<ResultRecord>& results,
                              std::string& error) {
  std::lock_guard lock(m_mutex);
  Transaction transaction(m_db);
  if (!transaction.Begin(error)) return false;
  for (const ResultRecord& result : results) {
    if (!RecordLocked(run, result, error)) return false;
  }
  return transaction.Commit(error);
}

bool Inventory::EndRun(std::int64_t run, const std::string& ended, std::string& error) {
  std::lock_guard lock(m_mutex);
  // The totals are counted from the stored rows and not passed in, so a row recorded twice counts
  // once. Cancelled devices are added to failed here: 3 ok, 1 failed and 1 cancelled are stored as
  // ok 3, failed 2. kRunColumns counts the two apart and does not read these columns.
  Statement update(
      m_db,
      "UPDATE runs SET ended = ?2, "
      "ok = (SELECT count(*) FROM results WHERE run = ?1 AND outcome = 'ok'), "
      "failed = (SELECT count(*) FROM results WHERE run = ?1 AND outcome IN ('failed', 'cancelled')), "
      "unconfirmed = (SELECT count(*) FROM results WHERE run = ?1 AND outcome = 'unconfirmed'), "
      "skipped = (SELECT count(*) FROM results WHERE run = ?1 AND outcome = 'skipped') "
      "WHERE id = ?1");
  if (!update.Ok()) {
    error = Reason(m_db);
    return false;
  }
  update.Bind(1, run);
  update.Bind(2, ended);
  if (!update.Run()) {
    error = Reason(m_db);
    return false;
  }
  return true;
}

// For a version read outside a run: nothing goes into results or exchanges, and the last outcome
// stays. The new version replaces the old one without coalesce, and at serves as first, last and
// read time. A single statement needs no Transaction, since SQLite commits it by itself.
bool Inventory::RecordVersion(std::uint32_t address, const std::string& ip,
                              const std::string& version, const std::string& at,
                              std::string& error) {
  std::lock_guard lock(m_mutex);
  Statement device(m_db,
                   "INSERT INTO devices(address, ip, first_seen, last_seen, version, version_read) "
                   "VALUES(?1, ?2, ?3, ?3, ?4, ?3) "
                   "ON CONFLICT(address) DO UPDATE SET ip = excluded.ip, "
                   "first_seen = coalesce(first_seen, excluded.first_seen), "
                   "last_seen = excluded.last_seen, version = excluded.version, "
                   "version_read = excluded.version_read");
  if (!device.Ok()) {
    error = Reason(m_db);
    return false;
  }
  device.Bind(1, static_cast<std::int64_t>(address));
  device.Bind(2, ip);
  device.Bind(3, at);
  device.Bind(4, version);
  if (!device.Run()) {
    error = Reason(m_db);
    return false;
  }
  return true;
}

namespace {

// Devices reads these columns by position, so the order here and the indices there must change
// together. Text that may be missing becomes empty and a missing run 0; the two seen times and the
// two version columns stay NULL, because the record keeps "never" apart. The space at the end lets
// a WHERE or ORDER BY follow.
constexpr const char* kDeviceColumns =
    "SELECT address, ip, coalesce(number, ''), coalesce(name, ''), first_seen, last_seen, "
    "version, version_read, coalesce(last_outcome, ''), coalesce(last_message, ''), "
    "coalesce(last_run, 0) FROM devices ";

}  // namespace

bool Inventory::Devices(const DeviceFilter& filter, std::vector<DeviceRecord>& out,
                        std::string& error) const {
  std::lock_guard lock(m_mutex);
  std::string sql = kDeviceColumns;
  // Each filter uses ?1 for its value, so one Bind below serves them all. kNotSeenSince compares
  // text: a value with the day alone sorts before every time on that day, so a device seen on that
  // day is not listed.
  switch (filter.kind) {
    case DeviceFilter::Kind::kAll: break;
    case DeviceFilter::Kind::kVersion: sql += "WHERE version = ?1 "; break;
    // A device whose version was never read is not known to be at it.
    case DeviceFilter::Kind::kNotVersion: sql += "WHERE version IS NOT ?1 "; break;
    case DeviceFilter::Kind::kNotSeenSince: sql += "WHERE last_seen IS NULL OR last_seen < ?1 "; break;
  }
  sql += "ORDER BY address";
  Statement select(m_db, sql.c_str());
  if (!select.Ok()) {
    error = Reason(m_db);
    return false;
  }
  // Without a filter the SQL has no parameter to bind.
  if (filter.kind != DeviceFilter::Kind::kAll) select.Bind(1, filter.value);
  // Cleared only after the query has been prepared; an error while reading leaves the rows read
  // until then.
  out.clear();
  int step;
  while ((step = select.Step()) == SQLITE_ROW) {
    DeviceRecord device;
    // The column holds 64 bits, so an address with its top bit set is stored as a positive number
    // and comes back unchanged.
    device.address = static_cast<std::uint32_t>(select.Int(0));
    device.ip = select.Text(1);
    device.number = select.Text(2);
    device.name = select.Text(3);
    device.firstSeen = select.MaybeText(4);
    device.lastSeen = select.MaybeText(5);
    device.version = select.MaybeText(6);
    device.versionRead = select.MaybeText(7);
    device.lastOutcome = select.Text(8);
    device.lastMessage = select.Text(9);
    device.lastRun = select.Int(10);
    out.push_back(std::move(device));
  }
  // The loop ends on the last row and on an error alike; only SQLITE_DONE means that the list is
  // whole.
  if (step != SQLITE_DONE) {
    error = Reason(m_db);
    return false;
  }
  return true;
}

bool Inventory::LastVersions(std::map<std::uint32_t, std::string>& out, std::string& error) const {
  std::lock_guard lock(m_mutex);
  // Devices whose version was never read are left out of the map, and SkipDevicesAtVersion takes a
  // missing address as unknown and lets that device run.
  Statement select(m_db, "SELECT address, version FROM devices WHERE version IS NOT NULL");
  if (!select.Ok()) {
    error = Reason(m_db);
    return false;
  }
  out.clear();
  int step;
  while ((step = select.Step()) == SQLITE_ROW) {
    out[static_cast<std::uint32_t>(select.Int(0))] = select.Text(1);
  }
  if (step != SQLITE_DONE) {
    error = Reason(m_db);
    return false;
  }
  return true;
}

namespace {

// Counted afresh at each read, so a run still going, or one cut short before EndRun, shows what it
// has so far. The bare id inside the subqueries means runs.id only because results has no column
// of that name. The key (run, row) lets each count read just that run's rows.
constexpr const char* kRunColumns =
    "SELECT id, job, argument, list, program, user, started, ended, total, "
    "(SELECT count(*) FROM results WHERE run = id AND outcome = 'ok'), "
    "(SELECT count(*) FROM results WHERE run = id AND outcome = 'failed'), "
    "(SELECT count(*) FROM results WHERE run = id AND outcome = 'unconfirmed'), "
    "(SELECT count(*) FROM results WHERE run = id AND outcome = 'skipped'), "
    "(SELECT count(*) FROM results WHERE run = id AND outcome = 'cancelled'), "
    "(SELECT count(*) FROM results WHERE run = id AND outcome = 'not-run') FROM runs ";

// The statement must stand on a row of kRunColumns; the indices follow its order, with the six
// counts from 9 to 14.
RunRecord ReadRun(const Statement& select) {
  RunRecord run;
  run.id = select.Int(0);
  run.job = select.Text(1);
  run.argument = select.Text(2);
  run.list = select.Text(3);
  run.program = select.Text(4);
  run.user = select.Text(5);
  run.started = select.Text(6);
  run.ended = select.MaybeText(7);
  run.total = select.Int(8);
  run.counts.ok = select.Int(9);
  run.counts.failed = select.Int(10);
  run.counts.unconfirmed = select.Int(11);
  run.counts.skipped = select.Int(12);
  run.counts.cancelled = select.Int(13);
  run.counts.notRun = select.Int(14);
  return run;
}

}  // namespace

bool Inventory::Runs(std::vector<RunRecord>& out, std::string& error) const {
  std::lock_guard lock(m_mutex);
  // The joined string is a temporary that lives until the end of this declaration, which is long
  // enough: SQLite needs the text only while preparing.
  Statement select(m_db, (std::string(kRunColumns) + "ORDER BY id").c_str());
  if (!select.Ok()) {
    error = Reason(m_db);
    return false;
  }
  out.clear();
  int step;
  while ((step = select.Step()) == SQLITE_ROW) out.push_back(ReadRun(select));
  if (step != SQLITE_DONE) {
    error = Reason(m_db);
    return false;
  }
  return true;
}

// A run that does not exist is no error: the call gives true with found false and leaves out as it
// was. False means that the query itself failed.
bool Inventory::FindRun(std::int64_t run, RunRecord& out, bool& found, std::string& error) const {
  std::lock_guard lock(m_mutex);
  Statement select(m_db, (std::string(kRunColumns) + "WHERE id = ?1").c_str());
  if (!select.Ok()) {
    error = Reason(m_db);
    return false;
  }
  select.Bind(1, run);
  const int step = select.Step();
  found = step == SQLITE_ROW;
  if (found) out = ReadRun(select);
  if (step != SQLITE_ROW && step != SQLITE_DONE) {
    error = Reason(m_db);
    return false;
  }
  return true;
}

// An unknown run gives true and an empty list, the same as a run without results;
// EarlierResultsOfRun therefore asks FindRun first. The number, name and seen fields are not
// stored per result and keep their defaults.
bool Inventory::RunResults(std::int64_t run, std::vector<ResultRecord>& out,
                           std::string& error) const {
  std::lock_guard lock(m_mutex);
  Statement select(m_db,
                   "SELECT row, address, ip, outcome, message, attempts, seconds, "
                   "version_before, version_after, finished FROM results WHERE run = ?1 "
                   "ORDER BY row");
  if (!select.Ok()) {
    error = Reason(m_db);
    return false;
  }
  select.Bind(1, run);
  out.clear();
  int step;
  while ((step = select.Step()) == SQLITE_ROW) {
    ResultRecord result;
    result.row = static_cast<int>(select.Int(0));
    // Asked before reading, because Int gives 0 for NULL and a missing address would look like
    // address 0.
    if (!select.IsNull(1)) result.address = static_cast<std::uint32_t>(select.Int(1));
    result.ip = select.Text(2);
    result.outcome = select.Text(3);
    result.message = select.Text(4);
    result.attempts = static_cast<int>(select.Int(5));
    result.seconds = select.Real(6);
    result.versionBefore = select.MaybeText(7);
    result.versionAfter = select.MaybeText(8);
    result.finished = select.Text(9);
    out.push_back(std::move(result));
  }
  if (step != SQLITE_DONE) {
    error = Reason(m_db);
    return false;
  }
  return true;
}

bool Inventory::History(std::uint32_t address, std::vector<HistoryEntry>& out,
                        std::string& error) const {
  std::lock_guard lock(m_mutex);
  // The LEFT JOIN keeps exchanges that belong to no run; they come back with run 0 and an empty
  // job. Entries without an address match no query here, since NULL equals nothing. Sorting by id
  // gives the order in which they were recorded.
  Statement select(m_db,
                   "SELECT e.at, coalesce(e.run, 0), coalesce(r.job, ''), e.ip, e.outcome, "
                   "e.message FROM exchanges e LEFT JOIN runs r ON r.id = e.run "
                   "WHERE e.address = ?1 ORDER BY e.id");
  if (!select.Ok()) {
    error = Reason(m_db);
    return false;
  }
  select.Bind(1, static_cast<std::int64_t>(address));
  out.clear();
  int step;
  while ((step = select.Step()) == SQLITE_ROW) {
    // Filled by position: the columns have to stay in the order of HistoryEntry's fields.
    out.push_back({select.Text(0), select.Int(1), select.Text(2), select.Text(3), select.Text(4),
                   select.Text(5)});
  }
  if (step != SQLITE_DONE) {
    error = Reason(m_db);
    return false;
  }
  return true;
}

}  // namespace moravel::inventory
