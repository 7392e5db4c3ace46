// The inventory of one installation: an SQLite file (moravel.db in the
// working folder, see inventory_location.h) that outlives every run, so a
// rollout can ask which devices still run the old firmware, when a device
// was last seen and what was done to it.
//
// Schema (PRAGMA user_version is its version, PRAGMA application_id marks the
// file as ours; texts are UTF-8, times local "YYYY-MM-DD HH:MM:SS", so that
// they sort and compare as text):
//
//   devices   (address PRIMARY KEY: the IPv4 address in host order; ip,
//              number, name: from the last list that gave them; first_seen,
//              last_seen: when it answered; version, version_read: the last
//              version read and when; last_outcome, last_message, last_run)
//   runs      (id; job, argument, list, program, user; started; ended, NULL
//              while it runs or when it was killed; total and, once ended,
//              ok, failed, unconfirmed, skipped)
//   results   (run, row: one per device per run; address (NULL for a row
//              that named no address), ip; outcome: the report's names;
//              message, attempts, seconds, version_before, version_after,
//              finished)
//   exchanges (since version 2: the log of every exchange's outcome, in the
//              order they ended: id, at, run, address, ip, outcome, message)
//
// Version 1 had no exchange log; opening a version 1 file adds it, filled
// from the results it holds. Every change is its own short transaction
// (BEGIN IMMEDIATE, with a busy time-out), the file is in WAL mode, so the
// window and moravel-cli can write one file at once, and a run killed
// half-way keeps every result it had recorded.
//
// A file that is not one of ours (no SQLite header, another program's
// database, a newer schema) or that fails SQLite's quick check is refused
// with its path and the reason, and never written to. Every statement is
// prepared with bound values: no text from a list or a device becomes SQL.
//
// Threads: an Inventory may be used from several threads; its calls are
// serialised.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace moravel::inventory {

struct RecordStatements;

inline constexpr int kSchemaVersion = 2;
// "MRVL": tells our file from any other program's SQLite database.
inline constexpr std::int32_t kApplicationId = 0x4D52564C;
// How long a writer waits for another one to finish its transaction.
inline constexpr int kBusyTimeoutMs = 10000;

struct RunStart {
  std::string job;       // the command's name ("version", "upgrade-ext")
  std::string argument;  // empty: none
  std::string list;      // the list file or typed list; empty for a single device
  std::string program;   // "moravel-cli", "moravel"
  std::string user;      // the system user who started it
  std::string started;   // local time
  std::int64_t total = 0;
};

struct ResultRecord {
  int row = 0;
  std::optional<std::uint32_t> address;  // none: the row named no address
  std::string ip;
  std::string number;  // from the list; empty: none given
  std::string name;
  std::string outcome;  // "ok", "failed", "cancelled", "unconfirmed", "skipped", "not-run"
  std::string message;
  int attempts = 0;
  double seconds = 0;
  std::optional<std::string> versionBefore;
  std::optional<std::string> versionAfter;  // the version read, when one was
  std::string finished;                     // local time
  // The device answered (its last_seen moves).
  bool seen = false;
};

struct RunCounts {
  std::int64_t ok = 0, failed = 0, unconfirmed = 0, skipped = 0, cancelled = 0, notRun = 0;
};

struct RunRecord {
  std::int64_t id = 0;
  std::string job, argument, list, program, user, started;
  std::optional<std::string> ended;  // none: unfinished (still running, or killed)
  std::int64_t total = 0;
  RunCounts counts;  // from its results, finished or not
};

struct DeviceRecord {
  std::uint32_t address = 0;
  std::string ip, number, name;
  std::optional<std::string> firstSeen, lastSeen, version, versionRead;
  std::string lastOutcome, lastMessage;
  std::int64_t lastRun = 0;
};

struct DeviceFilter {
  enum class Kind { kAll, kVersion, kNotVersion, kNotSeenSince };
  Kind kind = Kind::kAll;
  // The version, or the date ("YYYY-MM-DD", or a whole local time).
  std::string value;
};

struct HistoryEntry {
  std::string at;
  std::int64_t run = 0;
  std::string job;
  std::string ip;
  std::string outcome;
  std::string message;
};

class Inventory {
 public:
  // Opens (with `create`, makes when missing) the inventory at `path`
  // (UTF-8) and brings its schema up to kSchemaVersion. nullptr with
  // "<path>: <reason>" when it cannot be used; the file is then untouched.
  static std::unique_ptr<Inventory> Open(const std::string& path, bool create,
                                         std::string& error);
  ~Inventory();
  Inventory(const Inventory&) = delete;
  Inventory& operator=(const Inventory&) = delete;

  const std::string& Path() const { return m_path; }

  // ---- Recording. False with the reason; what was recorded before stays.
  // The new run's number, 0 on failure.
  std::int64_t BeginRun(const RunStart& start, std::string& error);
  // The result, the device's row and the exchange log entry, in one
  // transaction: all three or none.
  bool RecordResult(std::int64_t run, const ResultRecord& result, std::string& error);
  // Several results in one transaction (the devices a batch skips before it starts).
  bool RecordResults(std::int64_t run, const std::vector<ResultRecord>& results,
                     std::string& error);
  // Marks the run finished at `ended` with the counts of its results.
  bool EndRun(std::int64_t run, const std::string& ended, std::string& error);
  // A version read outside any run's result (a fresh read before a batch).
  bool RecordVersion(std::uint32_t address, const std::string& ip, const std::string& version,
                     const std::string& at, std::string& error);

  // ---- Asking
  bool Devices(const DeviceFilter& filter, std::vector<DeviceRecord>& out,
               std::string& error) const;
  // Every device's last version read, by address (devices never read have none).
  bool LastVersions(std::map<std::uint32_t, std::string>& out, std::string& error) const;
  bool Runs(std::vector<RunRecord>& out, std::string& error) const;
  bool FindRun(std::int64_t run, RunRecord& out, bool& found, std::string& error) const;
  // The run's results in row order.
  bool RunResults(std::int64_t run, std::vector<ResultRecord>& out, std::string& error) const;
  // The exchange log of one address, oldest first.
  bool History(std::uint32_t address, std::vector<HistoryEntry>& out, std::string& error) const;

 private:
  Inventory(std::string path, sqlite3* db);
  bool RecordLocked(std::int64_t run, const ResultRecord& result, std::string& error);

  std::string m_path;
  sqlite3* m_db;
  mutable std::mutex m_mutex;  // guards the connection and the member below
  std::unique_ptr<RecordStatements> m_record;
};

// The present local time as the inventory writes it.
std::string LocalTimeText();

}  // namespace moravel::inventory
