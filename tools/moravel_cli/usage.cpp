#include "tools/moravel_cli/usage.h"

#include "moravel/link/utf8_text.h"

namespace moravel::cli {
namespace {

const char* ArgumentHelp(JobArgument argument) {
  switch (argument) {
    case JobArgument::kDeviceNumber:
      return "NUMBER    the device-number box text (10 characters starting with 1)\n";
    case JobArgument::kRingSeconds:
      return "SECONDS   the ring-duration box text (0 to 9; empty is 0)\n";
    case JobArgument::kPngFile:
      return "PNG       the picked picture's path; \"\" is a cancelled picker\n";
    case JobArgument::kNone:
      break;
  }
  return "";
}

constexpr const char* kSingleExitStatus =
    "Exit status: 0 the workflow ended in its success message (version: the version\n"
    "was printed), 1 after a failure message or when nothing was done, 2 wrong\n"
    "command line.\n";

constexpr const char* kGlobalOptions =
    "\nglobal options (before COMMAND):\n"
    "  --workdir DIR          the working folder\n"
    "  --reply-timeout MS     wait up to MS milliseconds (1 to 600000) for a device's\n"
    "                         answer once connected (default: each command's own\n"
    "                         wait, 500 to 5000 ms; the connect wait stays); a\n"
    "                         device that answers later is reported as 回复超时\n"
    "  --min-rate BYTES_PER_S a transfer moving fewer bytes than this per second\n"
    "                         over any 60 s ends as 传输过慢 (default 1024; 0: off)\n";

constexpr const char* kBatchSynopsis =
    "batch COMMAND LIST [ARG] [--jobs N] [--report FILE] [--yes] [--retries K]\n"
    "      [--max-failures N] [--only-failed REPORT [--resend]] [--wait-back[=MINUTES]]";
constexpr const char* kScanSynopsis = "scan RANGE|LIST [--jobs N]";

}  // namespace

std::string JobSynopsis(const Job& job) {
  std::string synopsis = "IP";
  if (job.argument != JobArgument::kNone) synopsis += std::string(" ") + JobArgumentName(job.argument);
  if (job.traits.asks) synopsis += " [--yes]";
  return synopsis;
}

void PrintUsage(std::FILE* out) {
  std::fputs(
      "usage: moravel-cli [GLOBAL OPTIONS] COMMAND IP [ARG]\n"
      "       moravel-cli [GLOBAL OPTIONS] batch COMMAND LIST [ARG] [options]\n"
      "       moravel-cli [GLOBAL OPTIONS] scan RANGE|LIST [--jobs N]\n"
      "\n"
      "Runs the workflow of one button of Moravel's main dialog against the device\n"
      "at IP (the IP box; \"\" is an empty box), or against every device of a list\n"
      "(batch), or looks for devices (scan). --workdir DIR plays a chosen working\n"
      "folder; without it the current directory is the working folder. Messages go\n"
      "to standard output, one per line, in UTF-8. 'moravel-cli COMMAND --help'\n"
      "describes one command.\n",
      out);
  std::fputs(kGlobalOptions, out);
  std::fputs(kSingleExitStatus, out);
  std::fputs("\ncommands:\n", out);
  for (const Job& job : Jobs()) {
    const std::string left = std::string(job.name) + " " + JobSynopsis(job);
    std::string caption = ToUtf8(job.caption);
    // Two buttons share a caption; their group box tells them apart.
    for (const Job& other : Jobs()) {
      if (&other != &job && std::u16string_view(other.caption) == job.caption) {
        caption += " [" + ToUtf8(job.area) + "]";
        break;
      }
    }
    std::fprintf(out, "  %-30s %-5d %s\n", left.c_str(), job.controlId, caption.c_str());
  }
  std::fprintf(out, "  %s\n  %s\n", kBatchSynopsis, kScanSynopsis);
  std::fputs("\n", out);
  for (JobArgument argument :
       {JobArgument::kDeviceNumber, JobArgument::kRingSeconds, JobArgument::kPngFile}) {
    std::fputs(ArgumentHelp(argument), out);
  }
  std::fputs(
      "--yes     answers the reset question (else it is asked on the terminal;\n"
      "          end of input is No)\n",
      out);
}

void PrintJobUsage(const Job& job, std::FILE* out) {
  std::fprintf(out, "usage: moravel-cli [GLOBAL OPTIONS] %s %s\n\n", job.name,
               JobSynopsis(job).c_str());
  std::fprintf(out, "Runs the workflow of the button \"%s\" (%d, %s) against the device at IP.\n",
               ToUtf8(job.caption).c_str(), job.controlId, ToUtf8(job.area).c_str());
  std::fputs(ArgumentHelp(job.argument), out);
  if (job.traits.asks) {
    std::fputs("--yes     answers the question (else it is asked on the terminal; end of\n"
               "          input is No)\n", out);
  }
  std::fputs(kSingleExitStatus, out);
}

void PrintBatchUsage(std::FILE* out) {
  std::fprintf(out, "usage: moravel-cli [GLOBAL OPTIONS] %s\n", kBatchSynopsis);
  std::fputs(
      "\n"
      "Runs COMMAND (any single-device command, with the same ARG) on every device\n"
      "of LIST, several at once. LIST is a device table (.csv, .xlsx, .xls: column A\n"
      "number, B name, C IP), a text list (one address, range A.B.C.D-E or\n"
      "A.B.C.D-A.B.C.E, or subnet A.B.C.D/NN a line; # starts a comment), or those\n"
      "forms typed in its place (several separated by commas). set-number takes each\n"
      "device's number from column A and no ARG.\n"
      "One line per finished device on standard output: ROW<TAB>IP<TAB>OUTCOME<TAB>MESSAGE.\n"
      "\n"
      "  --jobs N             devices at once, 1 to 256 (default 16)\n"
      "  --report FILE        a report (.csv or .xlsx), one row per device, written\n"
      "                       at the end; each outcome goes to FILE.journal as the\n"
      "                       device ends, FILE.lock keeps a second batch off FILE\n"
      "  --yes                answers reset's question for the whole batch\n"
      "  --retries K          a device that could not be connected is tried again up\n"
      "                       to K times (default 0)\n"
      "  --max-failures N     after N failed or unconfirmed devices no further device\n"
      "                       is started\n"
      "  --only-failed REPORT only the devices that REPORT (or REPORT.journal, when a\n"
      "                       killed batch left it) does not mark ok; an upgrade's\n"
      "                       unconfirmed devices (they have the package) are only\n"
      "                       asked for their version\n"
      "  --resend             with --only-failed, upgrade jobs: send the package to\n"
      "                       the unconfirmed devices again\n"
      "  --wait-back[=MIN]    upgrade jobs: wait up to MIN minutes (default 10) for\n"
      "                       the device to come back and read its new version; one\n"
      "                       that does not is unconfirmed\n"
      "\n"
      "The first Ctrl+C (or SIGTERM) starts no further device and lets the running\n"
      "ones finish; a second one cancels them.\n"
      "Exit status: 0 every device ok, 1 some failed, were cancelled, are unconfirmed\n"
      "or were not run (or the reset question was answered No), 2 wrong command line,\n"
      "a refused list or a report that cannot be written or is in use, 3 the report\n"
      "was not written at the end.\n",
      out);
}

void PrintScanUsage(std::FILE* out) {
  std::fprintf(out, "usage: moravel-cli [GLOBAL OPTIONS] %s\n", kScanSynopsis);
  std::fputs(
      "\n"
      "Reads the version of every address of RANGE or LIST (the forms of batch)\n"
      "and prints IP<TAB>version for each device that answered, in address order;\n"
      "a device that took the connection but did not answer within the reply wait\n"
      "is listed as IP<TAB>回复超时 (see --reply-timeout in 'moravel-cli --help').\n"
      "  --jobs N   addresses at once, 1 to 256 (default 64)\n"
      "Exit status: 0 one or more devices answered, 1 none did, 2 wrong command line\n"
      "or a refused list.\n",
      out);
}

int UsageError(const std::string& what, const std::string& command) {
  std::fprintf(stderr, "moravel-cli: %s\n", what.c_str());
  if (command.empty()) std::fputs("try 'moravel-cli --help'\n", stderr);
  else std::fprintf(stderr, "try 'moravel-cli %s --help'\n", command.c_str());
  return kUsageExit;
}

}  // namespace moravel::cli
