/*
 * Prints the command-line help and the wrong-command-line message. The list of single-device
 * commands is built from Jobs() at run time, while batch, scan and inventory have hand-written
 * texts. JobSynopsis supplies the part after a command's name to both the full list and one
 * command's own page, and the shared constants keep synopses and exit codes the same wherever they
 * are printed. The printing functions write to the stream the caller passes; UsageError alone is
 * fixed to standard error and gives back an exit status.
 */
#include "tools/moravel_cli/usage.h"

#include "moravel/link/utf8_text.h"

namespace moravel::cli {
namespace {

// Gives one finished line, line break included, for an argument kind. kNone and any value outside
// the switch give an empty string rather than null, so callers can hand the result straight to
// fputs.
const char* ArgumentHelp(JobArgument argument) {
  // There is no default case, so compilers that check enum switches can point out a new
  // JobArgument that has no help line yet.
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

// Shared by the full help and the page of a single-device command. Batch, scan and inventory spell
// out their own codes because theirs mean other things. The 2 is typed as text, so it does not
// follow a change of kUsageExit.
constexpr const char* kSingleExitStatus =
    "Exit status: 0 the workflow ended in its success message (version: the version\n"
    "was printed), 1 after a failure message or when nothing was done, 2 wrong\n"
    "command line.\n";

// The leading line break sets this block off from the paragraph printed before it. Limits and
// defaults are plain text here: a change to the real ones needs the same change in these lines.
constexpr const char* kGlobalOptions =
    "\nglobal options (before COMMAND):\n"
    "  --workdir DIR          the working folder\n"
    "  --reply-timeout MS     wait up to MS milliseconds (1 to 600000) for a device's\n"
    "                         answer once connected (default: each command's own\n"
    "                         wait, 500 to 5000 ms; the connect wait stays); a\n"
    "                         device that answers later is reported as 回复超时\n"
    "  --min-rate BYTES_PER_S a transfer moving fewer bytes than this per second\n"
    "                         over any 60 s ends as 传输过慢 (default 1024; 0: off)\n"
    "  --db FILE|off          the inventory the commands record in (default\n"
    "                         moravel.db in the working folder; off: none)\n";

// Printed both in the full help and at the top of the batch page. It has no final line break
// because the format strings of both callers add one.
constexpr const char* kBatchSynopsis =
    "batch COMMAND LIST [ARG] [--jobs N] [--report FILE] [--yes] [--retries K]\n"
    "      [--max-failures N] [--only-failed REPORT|RUN [--resend]] [--wait-back[=MINUTES]]\n"
    "      [--unless-version V [--check-first]] [--db FILE|off]";
constexpr const char* kScanSynopsis = "scan RANGE|LIST [--jobs N]";
// The second line is indented by seven spaces, the width of "usage: ", so on the inventory page it
// starts under the program's name.
constexpr const char* kInventorySynopsis =
    "inventory [--db FILE] devices [--version V | --not-version V | --not-seen-since DATE]\n"
    "       inventory [--db FILE] runs | history IP | export [FILE.xlsx|FILE.csv]";

}  // namespace

// Builds the text from the job's own fields, in the order argument, then option: a job with a
// NUMBER argument that also asks a question gives "IP NUMBER [--yes]", and one with neither gives
// just "IP".
std::string JobSynopsis(const Job& job) {
  std::string synopsis = "IP";
  // kNone is skipped together with its separating space, so a job without an argument leaves no
  // trailing blank.
  if (job.argument != JobArgument::kNone) synopsis += std::string(" ") + JobArgumentName(job.argument);
  if (job.traits.asks) synopsis += " [--yes]";
  return synopsis;
}

// Prints the fixed introduction, the global options and exit codes, then one row per job, the
// three multi-device synopses and last the argument notes. A job added to the table gets its row
// without a change here; a new multi-device command or argument kind does not.
void PrintUsage(std::FILE* out) {
  std::fputs(
      "usage: moravel-cli [GLOBAL OPTIONS] COMMAND IP [ARG]\n"
      "       moravel-cli [GLOBAL OPTIONS] batch COMMAND LIST [ARG] [options]\n"
      "       moravel-cli [GLOBAL OPTIONS] scan RANGE|LIST [--jobs N]\n"
      "       moravel-cli [GLOBAL OPTIONS] inventory devices|runs|history|export ...\n"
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
  // Each row is the command with its synopsis, the button's control id and the button's caption.
  for (const Job& job : Jobs()) {
    const std::string left = std::string(job.name) + " " + JobSynopsis(job);
    std::string caption = ToUtf8(job.caption);
    // Two buttons share a caption; their group box tells them apart.
    for (const Job& other : Jobs()) {
      // The address test leaves out the job itself, which would otherwise match its own caption
      // and give every row a group name. Making a u16string_view compares the characters, not the
      // pointers. The scan is quadratic in the number of jobs, which matters little for a help
      // text.
      if (&other != &job && std::u16string_view(other.caption) == job.caption) {
        caption += " [" + ToUtf8(job.area) + "]";
        // One match is enough; going on would append the group once more for each further job with
        // the same caption.
        break;
      }
    }
    // The width pads but never cuts: "set-number IP NUMBER" has 20 characters and gets 10 blanks,
    // while a text over 30 pushes the id to the right. The caption comes last because printf
    // counts bytes, and its UTF-8 characters may take several bytes each, which would upset any
    // column after it.
    std::fprintf(out, "  %-30s %-5d %s\n", left.c_str(), job.controlId, caption.c_str());
  }
  std::fprintf(out, "  %s\n  %s\n  %s\n", kBatchSynopsis, kScanSynopsis, kInventorySynopsis);
  std::fputs("\n", out);
  // This list is written out by hand: a new argument kind needs an entry here as well as a case in
  // ArgumentHelp, or the full help leaves it unexplained. kNone is absent since it has no text.
  for (JobArgument argument :
       {JobArgument::kDeviceNumber, JobArgument::kRingSeconds, JobArgument::kPngFile}) {
    std::fputs(ArgumentHelp(argument), out);
  }
  std::fputs(
      "--yes     answers the reset question (else it is asked on the terminal;\n"
      "          end of input is No)\n",
      out);
}

// Everything specific to the command comes from the job's row. The strings made inside the fprintf
// calls live until the call ends, so their c_str() pointers are valid while printing.
void PrintJobUsage(const Job& job, std::FILE* out) {
  std::fprintf(out, "usage: moravel-cli [GLOBAL OPTIONS] %s %s\n\n", job.name,
               JobSynopsis(job).c_str());
  std::fprintf(out, "Runs the workflow of the button \"%s\" (%d, %s) against the device at IP.\n",
               ToUtf8(job.caption).c_str(), job.controlId, ToUtf8(job.area).c_str());
  std::fputs(ArgumentHelp(job.argument), out);
  // Tests the same flag as JobSynopsis, so --yes is explained exactly when the synopsis above
  // shows it.
  if (job.traits.asks) {
    std::fputs("--yes     answers the question (else it is asked on the terminal; end of\n"
               "          input is No)\n", out);
  }
  std::fputs(kSingleExitStatus, out);
}

// The text goes through fputs, not a format, so it is printed as it stands: <TAB> appears
// literally and stands for a tab in the real output. Job counts, retry and wait defaults are typed
// in and must be kept in step with the code that applies them. Exit status 3 is listed apart from
// 2 because by then the devices have already been worked on.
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
      "                       killed batch left it) does not mark ok or skipped, or\n"
      "                       RUN, a run number of the inventory; an upgrade's\n"
      "                       unconfirmed devices (they have the package) are only\n"
      "                       asked for their version\n"
      "  --resend             with --only-failed, upgrade jobs: send the package to\n"
      "                       the unconfirmed devices again\n"
      "  --wait-back[=MIN]    upgrade jobs: wait up to MIN minutes (default 10) for\n"
      "                       the device to come back and read its new version; one\n"
      "                       that does not is unconfirmed\n"
      "  --unless-version V   a device whose last version read in the inventory is V\n"
      "                       is skipped (outcome skipped, counted as ok) and not\n"
      "                       touched\n"
      "  --check-first        with --unless-version: read every version now instead\n"
      "  --db FILE|off        the inventory (default moravel.db in the working\n"
      "                       folder); each device's outcome is recorded there\n"
      "                       before its line is printed\n"
      "\n"
      "The first Ctrl+C (or SIGTERM) starts no further device and lets the running\n"
      "ones finish; a second one cancels them.\n"
      "Exit status: 0 every device ok or skipped, 1 some failed, were cancelled, are unconfirmed\n"
      "or were not run (or the reset question was answered No), 2 wrong command line,\n"
      "a refused list or inventory or a report that cannot be written or is in use,\n"
      "3 the report was not written at the end.\n",
      out);
}

// The default of 64 at once is scan's own; batch states 16. The reply wait is not explained here
// but referred to the full help, since kGlobalOptions is printed only there.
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

// An empty answer still counts as exit 0, so a script can tell "nothing matched" from an inventory
// that is absent or unreadable, which is 1.
void PrintInventoryUsage(std::FILE* out) {
  std::fprintf(out, "usage: moravel-cli [GLOBAL OPTIONS] %s\n", kInventorySynopsis);
  std::fputs(
      "\n"
      "Asks the installation's inventory (--db FILE, else moravel.db in the working\n"
      "folder), which every command and batch records in; the file is never made\n"
      "or changed here. One tab-separated line each:\n"
      "  devices   IP, version, last seen, last outcome, number, name, last message\n"
      "            (- for none), in address order; --version V only those at V,\n"
      "            --not-version V the others (and those never read), --not-seen-since\n"
      "            DATE (YYYY-MM-DD) those that have not answered since\n"
      "  runs      number, start, end (unfinished: running or killed), job, ARG,\n"
      "            list, program, user, counts\n"
      "  history   every exchange with IP, oldest first: time, run, job, outcome,\n"
      "            message\n"
      "  export    the devices as FILE (.xlsx or .csv, Chinese headers); without\n"
      "            FILE, or with just csv or xlsx, 设备清单-YYYYMMDD-HHMM.xlsx (.csv)\n"
      "            in the current folder; prints the file's name\n"
      "Exit status: 0 answered (also when nothing matched), 1 no inventory, or one\n"
      "that is refused or cannot be read, 2 wrong command line, 3 the export could\n"
      "not be written.\n",
      out);
}

// Returning the status lets a caller report and leave in one statement. For example, what "no LIST
// given" with command "batch" prints "moravel-cli: no LIST given" and then "try 'moravel-cli batch
// --help'". The message is passed as an argument to %s, so a percent sign in text the user typed
// is printed unchanged.
int UsageError(const std::string& what, const std::string& command) {
  std::fprintf(stderr, "moravel-cli: %s\n", what.c_str());
  // An empty name needs its own text; the other format would leave two blanks before --help.
  if (command.empty()) std::fputs("try 'moravel-cli --help'\n", stderr);
  else std::fprintf(stderr, "try 'moravel-cli %s --help'\n", command.c_str());
  return kUsageExit;
}

}  // namespace moravel::cli
