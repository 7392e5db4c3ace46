// moravel-cli: Moravel's button workflows without the window, for technicians
// who script maintenance jobs. One command per run plays one button; the
// dialog's messages become lines on standard output.
//
// Standard output carries only the messages (and the version text): the
// device link's diagnostic lines, which it prints to standard output like the
// windowed program, are moved to standard error before anything runs.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "moravel/link/utf8_text.h"
#include "moravel/app/workflows.h"
#include "tools/moravel_cli/console_dialog.h"

namespace {

using moravel::Workflows;

enum class Arg { kNone, kRequired, kYes };

struct Command {
  const char* name;
  const char* button;   // control ids, for people who know the dialog
  const char* caption;  // the button's caption in the dialog
  Arg arg;
  const char* argHelp;
  std::function<void(Workflows&)> run;
};

const std::vector<Command>& Commands() {
  using moravel::HandsetType;
  static const std::vector<Command> commands = {
      {"set-number", "1001", "修改设备编号", Arg::kRequired, "NUMBER",
       [](Workflows& w) { w.OnSetDeviceNumber(); }},
      {"reset", "1009", "分机复位", Arg::kYes, "[--yes]",
       [](Workflows& w) { w.OnResetExtension(); }},
      {"restart", "1010", "分机重启", Arg::kNone, "", [](Workflows& w) { w.OnRestartExtension(); }},
      {"speaker-builtin", "1028", "通话时为内置喇叭", Arg::kNone, "",
       [](Workflows& w) { w.OnSetSpeakerMode(0); }},
      {"speaker-external", "1029", "通话时为外置音响", Arg::kNone, "",
       [](Workflows& w) { w.OnSetSpeakerMode(1); }},
      {"ring", "1031", "呼入响铃时长(秒)", Arg::kRequired, "SECONDS",
       [](Workflows& w) { w.OnSetRingDuration(); }},
      {"version", "1017", "读取版本号", Arg::kNone, "", [](Workflows& w) { w.OnReadVersion(); }},
      {"upload-ext", "1006", "分机上传(test.xml)", Arg::kNone, "",
       [](Workflows& w) { w.OnUploadExtensionConfig(); }},
      {"download-host", "1014", "主机下载(test.xml)", Arg::kNone, "",
       [](Workflows& w) { w.OnDownloadHostConfig(); }},
      {"upload-host", "1012", "主机上传(test.xml) [主机操作区(v1.1.1)]", Arg::kNone, "",
       [](Workflows& w) { w.OnUploadHostConfigUserDev(); }},
      {"upload-host-flash", "1024", "主机上传(test.xml) [主机操作区(1.0.17)]", Arg::kNone, "",
       [](Workflows& w) { w.OnUploadHostConfigFlashDev(); }},
      {"upgrade-image", "1008", "升级T36/Q2/Q4分机(image.dd)", Arg::kNone, "",
       [](Workflows& w) { w.OnUpgradeImage(); }},
      {"upgrade-host", "1013", "升级主机(update.rar)", Arg::kNone, "",
       [](Workflows& w) { w.OnUpgradeHostPackage(); }},
      {"upgrade-ext", "1016", "升级V7分机(update.rar)", Arg::kNone, "",
       [](Workflows& w) { w.OnUpgradeExtensionPackage(); }},
      {"logo-48", "1020", "替换LOGO图片(110*48)", Arg::kRequired, "PNG",
       [](Workflows& w) { w.OnReplaceLogo110x48(); }},
      {"logo-90", "1023", "替换LOGO图片(110*90)", Arg::kRequired, "PNG",
       [](Workflows& w) { w.OnReplaceLogo110x90(); }},
      {"handset-on", "1021", "设置为有手柄版本", Arg::kNone, "",
       [](Workflows& w) { w.OnSetHandsetType(HandsetType::kWithHandset); }},
      {"handset-off", "1022", "设置为无手柄版本", Arg::kNone, "",
       [](Workflows& w) { w.OnSetHandsetType(HandsetType::kWithoutHandset); }},
      {"restart-host", "1011", "主机重启", Arg::kNone, "", [](Workflows& w) { w.OnRestartHost(); }},
  };
  return commands;
}

void PrintUsage(std::FILE* out) {
  std::fputs(
      "usage: moravel-cli [--workdir DIR] COMMAND IP [ARG]\n"
      "\n"
      "Runs the workflow of one button of Moravel's main dialog against the device\n"
      "at IP (the IP box; \"\" is an empty box). --workdir DIR plays a chosen working\n"
      "folder; without it none is chosen. Messages go to standard output, one per\n"
      "line, in UTF-8.\n"
      "Exit status: 0 the workflow ended in its success message (version: the version\n"
      "was printed), 1 after a failure message or when nothing was done, 2 usage error.\n"
      "\n"
      "commands:\n",
      out);
  for (const Command& c : Commands()) {
    std::string left = std::string(c.name) + " IP" + (c.argHelp[0] ? " " : "") + c.argHelp;
    std::fprintf(out, "  %-30s %-5s %s\n", left.c_str(), c.button, c.caption);
  }
  std::fputs(
      "\n"
      "NUMBER    the device-number box text (10 characters starting with 1)\n"
      "SECONDS   the ring-duration box text (0 to 9; empty is 0)\n"
      "PNG       the picked picture's path; \"\" is a cancelled picker\n"
      "--yes     answers the reset question (else it is asked on the terminal;\n"
      "          end of input is No)\n",
      out);
}

int UsageError(const std::string& what) {
  std::fprintf(stderr, "moravel-cli: %s\n", what.c_str());
  std::fputs("try 'moravel-cli --help'\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      PrintUsage(stdout);
      return 0;
    }
  }

  std::string workdir;
  bool haveWorkdir = false;
  size_t i = 0;
  while (i < args.size() && args[i].starts_with("--workdir")) {
    if (args[i] == "--workdir") {
      if (i + 1 >= args.size()) return UsageError("--workdir needs a folder");
      workdir = args[i + 1];
      i += 2;
    } else if (args[i].starts_with("--workdir=")) {
      workdir = args[i].substr(std::strlen("--workdir="));
      ++i;
    } else {
      break;
    }
    haveWorkdir = true;
  }
  if (i >= args.size()) return UsageError("missing COMMAND");
  const std::string name = args[i++];
  const Command* command = nullptr;
  for (const Command& c : Commands()) {
    if (name == c.name) command = &c;
  }
  if (command == nullptr) return UsageError("unknown command '" + name + "'");

  std::vector<std::string> positional;
  bool yes = false;
  for (; i < args.size(); ++i) {
    if (command->arg == Arg::kYes && args[i] == "--yes") {
      yes = true;
    } else if (args[i].starts_with("--") && args[i].size() > 2) {
      return UsageError("unknown option '" + args[i] + "' for " + name);
    } else {
      positional.push_back(args[i]);
    }
  }
  const size_t wanted = command->arg == Arg::kRequired ? 2 : 1;
  if (positional.size() != wanted) {
    return UsageError(name + " takes IP" +
                      (command->arg == Arg::kRequired ? std::string(" ") + command->argHelp : "") +
                      ", got " + std::to_string(positional.size()) + " argument(s)");
  }

  moravel::cli::ConsoleInputs inputs;
  const auto ip = moravel::FromUtf8Strict(positional[0]);
  if (!ip) return UsageError("IP is not UTF-8 text");
  // The IP box takes no 16th character.
  if (ip->size() > 15) return UsageError("IP holds more than 15 characters");
  inputs.ip = *ip;
  if (wanted == 2) {
    const auto arg = moravel::FromUtf8Strict(positional[1]);
    if (!arg) return UsageError(std::string(command->argHelp) + " is not UTF-8 text");
    inputs.arg = *arg;
  }
  inputs.answerYes = yes;

  std::u16string workingFolder;
  if (haveWorkdir) {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::absolute(workdir, error);
    if (error || workdir.empty() || !std::filesystem::is_directory(folder, error)) {
      return UsageError("--workdir: no such folder: " + workdir);
    }
    std::string text = folder.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    workingFolder = moravel::FromUtf8(text);
  }

  // Messages keep the real standard output; everything else printed to
  // standard output (the link's diagnostic lines) lands on standard error.
  std::fflush(stdout);
  const int messagesFd = ::dup(STDOUT_FILENO);
  std::FILE* messages = messagesFd >= 0 ? ::fdopen(messagesFd, "w") : nullptr;
  if (messages == nullptr || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    std::fprintf(stderr, "moravel-cli: cannot set up standard output\n");
    return 1;
  }

  int status;
  {
    moravel::cli::ConsoleDialog dialog(std::move(inputs), messages);
    Workflows workflows(dialog);
    if (haveWorkdir) workflows.SetWorkingFolder(workingFolder);
    command->run(workflows);
    if (name == "version") {
      status = dialog.VersionShown() ? 0 : 1;
    } else {
      status = dialog.FailureMessages() == 0 && dialog.SuccessMessages() > 0 ? 0 : 1;
    }
  }
  std::fflush(stdout);
  if (std::fclose(messages) != 0) return 1;
  return status;
}
