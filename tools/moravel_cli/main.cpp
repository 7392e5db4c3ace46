// moravel-cli: Moravel's button workflows without the window, for technicians
// who script maintenance jobs: one command plays one button against one
// device, `batch` runs it over a device list, `scan` looks for devices.
//
// Standard output carries only the messages (and version texts): the device
// link's diagnostic lines, which it prints to standard output like the
// windowed program, are moved to standard error before anything runs.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/platform/file_open.h"
#include "moravel/link/utf8_text.h"
#include "tools/moravel_cli/commands.h"
#include "tools/moravel_cli/usage.h"

namespace moravel::cli {

std::FILE* TakeStandardOutput() {
  std::fflush(stdout);
  const int messagesFd = ::dup(STDOUT_FILENO);
  std::FILE* messages = messagesFd >= 0 ? ::fdopen(messagesFd, "w") : nullptr;
  if (messages == nullptr || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    std::fprintf(stderr, "moravel-cli: cannot set up standard output\n");
    return nullptr;
  }
  return messages;
}

}  // namespace moravel::cli

namespace {

using moravel::cli::UsageError;

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

// A whole decimal number from low to high, nothing else.
bool ParseWhole(const std::string& text, long long low, long long high, long long* value) {
  if (text.empty() || text.size() > 18) return false;
  long long parsed = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    parsed = parsed * 10 + (c - '0');
  }
  if (parsed < low || parsed > high) return false;
  *value = parsed;
  return true;
}

// A global option with a value, as "--name VALUE" or "--name=VALUE": true
// when args[*i] is that option (then *i is moved past its value); a missing
// value leaves *value empty and *missing set.
bool TakeOption(const std::vector<std::string>& args, size_t* i, const std::string& name,
                std::string* value, bool* missing) {
  const std::string& arg = args[*i];
  if (arg == name) {
    *missing = *i + 1 >= args.size();
    if (!*missing) *value = args[++*i];
    return true;
  }
  if (arg.starts_with(name + "=")) {
    *value = arg.substr(name.size() + 1);
    *missing = false;
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  moravel::cli::GlobalOptions options;
  std::string workdir;
  size_t i = 0;
  for (; i < args.size(); ++i) {
    if (IsHelp(args[i])) {
      moravel::cli::PrintUsage(stdout);
      return 0;
    }
    std::string value;
    bool missing = false;
    long long number = 0;
    if (TakeOption(args, &i, "--reply-timeout", &value, &missing)) {
      if (missing || !ParseWhole(value, 1, moravel::kMaxReplyTimeoutMs, &number)) {
        return UsageError("--reply-timeout takes milliseconds, 1 to " +
                          std::to_string(moravel::kMaxReplyTimeoutMs));
      }
      options.limits.replyTimeoutMs = static_cast<int32_t>(number);
      continue;
    }
    if (TakeOption(args, &i, "--min-rate", &value, &missing)) {
      if (missing || !ParseWhole(value, 0, moravel::kMaxMinRateBytesPerSecond, &number)) {
        return UsageError("--min-rate takes bytes per second, 0 (off) to " +
                          std::to_string(moravel::kMaxMinRateBytesPerSecond));
      }
      options.limits.minRateBytesPerSecond = number;
      continue;
    }
    if (TakeOption(args, &i, "--db", &value, &missing)) {
      if (missing || value.empty()) return UsageError("--db needs a file, or off");
      options.db = value;
      continue;
    }
    if (args[i] == "--workdir") {
      if (i + 1 >= args.size()) return UsageError("--workdir needs a folder");
      workdir = args[++i];
    } else if (args[i].starts_with("--workdir=")) {
      workdir = args[i].substr(std::strlen("--workdir="));
    } else {
      break;
    }
    options.haveWorkdir = true;
  }
  if (i >= args.size()) return UsageError("missing COMMAND");
  const std::string name = args[i++];
  const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  bool help = false;
  for (const std::string& a : rest) help |= IsHelp(a);

  const moravel::Job* job = moravel::FindJob(name);
  if (name != "batch" && name != "scan" && name != "inventory" && job == nullptr) {
    return UsageError("unknown command '" + name + "'");
  }
  if (help) {
    if (name == "batch") moravel::cli::PrintBatchUsage(stdout);
    else if (name == "scan") moravel::cli::PrintScanUsage(stdout);
    else if (name == "inventory") moravel::cli::PrintInventoryUsage(stdout);
    else moravel::cli::PrintJobUsage(*job, stdout);
    return 0;
  }

  if (options.haveWorkdir) {
    std::error_code error;
    const std::filesystem::path folder =
        std::filesystem::absolute(common::PathFromUtf8(workdir), error);
    if (error || workdir.empty() || !std::filesystem::is_directory(folder, error)) {
      return UsageError("--workdir: no such folder: " + workdir);
    }
    std::string text = common::Utf8FromPath(folder.lexically_normal());
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    options.workingFolder = moravel::FromUtf8(text);
  } else {
    // The folder the technician is in is the working folder: `cd site &&
    // moravel-cli upload-host IP` takes site/test.xml, never a file from the
    // program's folder or the root. A current directory that is gone leaves
    // none (the fallbacks of the path rules).
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    if (!error && !here.empty()) {
      options.haveWorkdir = true;
      options.workingFolder = moravel::FromUtf8(common::Utf8FromPath(here));
    }
  }

  if (name == "batch") return moravel::cli::RunBatchCommand(options, rest);
  if (name == "scan") return moravel::cli::RunScanCommand(options, rest);
  if (name == "inventory") return moravel::cli::RunInventoryCommand(options, rest);
  return moravel::cli::RunJobCommand(*job, options, rest);
}
