// inventory [--db FILE] devices|runs|history|export: asks the installation's
// inventory, one tab-separated line per device, run or exchange; never makes
// or changes the file (but export's own).
#include <cstdio>
#include <string>
#include <vector>

#include "moravel/inventory/inventory.h"
#include "moravel/inventory/inventory_export.h"
#include "moravel/link/address_list.h"
#include "moravel/link/utf8_text.h"
#include "moravel/presenter/visible_text.h"
#include "tools/moravel_cli/commands.h"
#include "tools/moravel_cli/inventory_access.h"
#include "tools/moravel_cli/usage.h"

namespace moravel::cli {
namespace {

constexpr const char* kCommand = "inventory";
// No inventory to ask, or one that is refused or cannot be read.
constexpr int kNoInventoryExit = 1;
// export: the file could not be written.
constexpr int kExportNotWrittenExit = 3;

// A text from a list, a device or the file: its control characters shown as
// escapes, so it can neither break nor forge a line.
std::string Shown(const std::string& text) { return ToUtf8(VisibleText(FromUtf8(text))); }
// A missing text prints as "-"; one that is present but empty stays empty.
std::string Shown(const std::optional<std::string>& text) { return text ? Shown(*text) : "-"; }

// The length is checked before any character is read, so a text that is too short is simply
// refused.
bool IsDigits(const std::string& text, size_t from, size_t count) {
  if (text.size() < from + count) return false;
  for (size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// YYYY-MM-DD, or with a time: YYYY-MM-DD HH:MM[:SS] (as the inventory writes times).
bool IsDate(const std::string& text) {
  // The order of the tests keeps the indexing in range: four digits prove a size of at least 4,
  // and text[4] is then at worst the terminator, which is not '-'. Only the shape counts, so
  // 2024-99-99 passes.
  if (!(IsDigits(text, 0, 4) && text[4] == '-' && IsDigits(text, 5, 2) && text[7] == '-' &&
        IsDigits(text, 8, 2))) {
    return false;
  }
  if (text.size() == 10) return true;
  const bool minutes = text.size() >= 16 && text[10] == ' ' && IsDigits(text, 11, 2) &&
                       text[13] == ':' && IsDigits(text, 14, 2);
  if (minutes && text.size() == 16) return true;
  // Exact sizes refuse trailing text: "2024-05-01 09:30" has 16 characters and "2024-05-01
  // 09:30:15" has 19, while "2024-05-01 09:30:" has 17 and fails.
  return minutes && text.size() == 19 && text[16] == ':' && IsDigits(text, 17, 2);
}

// Seven columns per device. The "-" placeholders keep a column from being empty, so scripts can
// count tabs. The pointers from c_str() stay valid because the temporary strings live until the
// fprintf call ends.
void PrintDevices(std::FILE* out, const std::vector<inventory::DeviceRecord>& devices) {
  for (const auto& d : devices) {
    std::fprintf(out, "%s\t%s\t%s\t%s\t%s\t%s\t%s\n", Shown(d.ip).c_str(), Shown(d.version).c_str(),
                 Shown(d.lastSeen).c_str(),
                 d.lastOutcome.empty() ? "-" : Shown(d.lastOutcome).c_str(),
                 d.number.empty() ? "-" : Shown(d.number).c_str(),
                 d.name.empty() ? "-" : Shown(d.name).c_str(),
                 d.lastMessage.empty() ? "-" : Shown(d.lastMessage).c_str());
  }
}

// Eight tab-separated columns, then a ninth that holds all the counts, separated by spaces. A run
// without an end time shows "unfinished" in its third column. The casts make each number match
// %lld whatever its own integer type.
void PrintRuns(std::FILE* out, const std::vector<inventory::RunRecord>& runs) {
  for (const auto& r : runs) {
    std::fprintf(out,
                 "%lld\t%s\t%s\t%s\t%s\t%s\t%s\t%s\ttotal %lld ok %lld failed %lld unconfirmed "
                 "%lld skipped %lld cancelled %lld\n",
                 static_cast<long long>(r.id), Shown(r.started).c_str(),
                 r.ended ? Shown(*r.ended).c_str() : "unfinished", Shown(r.job).c_str(),
                 r.argument.empty() ? "-" : Shown(r.argument).c_str(),
                 r.list.empty() ? "-" : Shown(r.list).c_str(), Shown(r.program).c_str(),
                 r.user.empty() ? "-" : Shown(r.user).c_str(), static_cast<long long>(r.total),
                 static_cast<long long>(r.counts.ok), static_cast<long long>(r.counts.failed),
                 static_cast<long long>(r.counts.unconfirmed),
                 static_cast<long long>(r.counts.skipped),
                 static_cast<long long>(r.counts.cancelled));
  }
}

void PrintHistory(std::FILE* out, const std::vector<inventory::HistoryEntry>& entries) {
  for (const auto& e : entries) {
    std::fprintf(out, "%s\t%lld\t%s\t%s\t%s\n", Shown(e.at).c_str(), static_cast<long long>(e.run),
                 Shown(e.job).c_str(), Shown(e.outcome).c_str(), Shown(e.message).c_str());
  }
}

}  // namespace

// Works in three stages: parse the arguments, check them against the subcommand, then open and
// ask. A usage error therefore returns before the inventory is opened or standard output is
// redirected. The options are copied so that a --db given after the command name can replace the
// global one.
int RunInventoryCommand(const GlobalOptions& globalOptions, const std::vector<std::string>& args) {
  GlobalOptions options = globalOptions;
  std::vector<std::string> positional;
  inventory::DeviceFilter filter;
  bool filterGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool takesValue = arg == "--db" || arg == "--version" || arg == "--not-version" ||
                            arg == "--not-seen-since";
    // This one check covers every args[++i] below, so a value option at the very end never reads
    // past the arguments.
    if (takesValue && i + 1 >= args.size()) return UsageError(arg + " needs a value", kCommand);
    if (arg == "--db") {
      options.db = args[++i];
      if (options.db->empty()) return UsageError("--db needs a file, or off", kCommand);
    } else if (takesValue) {
      // The filter holds a single kind and value, so a second filter option is refused, even the
      // same one repeated, instead of silently replacing the first.
      if (filterGiven) {
        return UsageError("devices takes one of --version, --not-version, --not-seen-since",
                          kCommand);
      }
      filterGiven = true;
      filter.value = args[++i];
      if (arg == "--version") filter.kind = inventory::DeviceFilter::Kind::kVersion;
      else if (arg == "--not-version") filter.kind = inventory::DeviceFilter::Kind::kNotVersion;
      else filter.kind = inventory::DeviceFilter::Kind::kNotSeenSince;
      // Checked at once, so a malformed date is a usage error and never reaches the query.
      if (filter.kind == inventory::DeviceFilter::Kind::kNotSeenSince && !IsDate(filter.value)) {
        return UsageError("--not-seen-since takes a date, YYYY-MM-DD", kCommand);
      }
    } else if (arg.starts_with("--") && arg.size() > 2) {
      return UsageError("unknown option '" + arg + "' for inventory", kCommand);
    } else {
      // A bare "--" and words with a single dash land here too, and are then judged as a
      // subcommand or its argument.
      positional.push_back(arg);
    }
  }
  if (positional.empty()) return UsageError("missing devices, runs, history or export", kCommand);
  const std::string what = positional[0];
  const size_t extra = positional.size() - 1;
  if (what != "devices" && what != "runs" && what != "history" && what != "export") {
    return UsageError("unknown inventory command '" + what + "'", kCommand);
  }
  // Options may come before or after the subcommand, so this can only be decided once all
  // arguments are read. Export shares the device query below and always runs it with the default
  // filter.
  if (filterGiven && what != "devices") {
    return UsageError("--version, --not-version and --not-seen-since are for devices", kCommand);
  }
  if ((what == "devices" || what == "runs") && extra != 0) {
    return UsageError("inventory " + what + " takes no argument", kCommand);
  }
  if (what == "history" && extra != 1) return UsageError("inventory history takes IP", kCommand);
  if (what == "export" && extra > 1) {
    return UsageError("inventory export takes at most FILE", kCommand);
  }
  // Stays 0 for the other subcommands; only the history query reads it.
  std::uint32_t address = 0;
  if (what == "history") {
    std::string reason;
    if (!ParseDottedAddress(positional[1], address, reason)) {
      return UsageError("history: " + Shown(positional[1]) + ": not an address (" + reason + ")",
                        kCommand);
    }
  }
  std::string exportPath;
  if (what == "export") {
    // A bare kind ("csv", "xlsx") or nothing: the dated name in the current folder.
    const std::string given = extra == 1 ? positional[1] : "xlsx";
    // The bare words are kinds, not file names: "csv" gives a dated CSV name, while "out.csv" is
    // taken as the path itself. With no argument, `given` is "xlsx".
    if (given == "csv" || given == "xlsx") {
      exportPath = inventory::DatedExportName(given == "csv");
    } else {
      exportPath = given;
      std::string error;
      // The path is checked before the inventory is opened, so a name that can't be used costs no
      // query.
      if (!inventory::IsExportPath(exportPath, error)) return UsageError(error, kCommand);
    }
  }

  std::unique_ptr<inventory::Inventory> db;
  // The reason is already on standard error by now. An inventory switched off with --db off ends
  // here as well.
  if (!OpenAskedInventory(options, db)) return kNoInventoryExit;
  // From here `out` is the real standard output, and stdout itself points at standard error.
  // Results must go to `out`; anything a library prints to stdout stays out of the tab-separated
  // lines.
  std::FILE* out = TakeStandardOutput();
  if (out == nullptr) return 1;
  std::string error;
  int status = 0;
  // Both subcommands need the same records; they differ only in where these go. A failed query
  // leaves before anything is printed or exported.
  if (what == "devices" || what == "export") {
    std::vector<inventory::DeviceRecord> devices;
    if (!db->Devices(filter, devices, error)) {
      status = kNoInventoryExit;
    } else if (what == "devices") {
      PrintDevices(out, devices);
    } else if (!inventory::ExportDevices(devices, exportPath, error)) {
      status = kExportNotWrittenExit;
    } else {
      // The path goes to standard output as the only result line, so a script can pick up the
      // dated name it didn't choose.
      std::fprintf(out, "%s\n", exportPath.c_str());
    }
  } else if (what == "runs") {
    std::vector<inventory::RunRecord> runs;
    if (db->Runs(runs, error)) PrintRuns(out, runs);
    else status = kNoInventoryExit;
  } else {
    std::vector<inventory::HistoryEntry> entries;
    if (db->History(address, entries, error)) PrintHistory(out, entries);
    else status = kNoInventoryExit;
  }
  // The branches above share one `error` text; the status tells which step failed and so which
  // wording fits. The two codes must stay distinct for this to work.
  if (status == kNoInventoryExit) {
    std::fprintf(stderr, "moravel-cli: inventory %s: %s\n", db->Path().c_str(), error.c_str());
  } else if (status == kExportNotWrittenExit) {
    std::fprintf(stderr, "moravel-cli: export not written: %s\n", error.c_str());
  }
  std::fflush(stdout);
  // Closing writes out what is still buffered, so a full disk or similar failure may show only
  // here. It then returns 1, whatever the status was.
  if (std::fclose(out) != 0) return 1;
  return status;
}

}  // namespace moravel::cli
