// moravel-cli recording in the installation's inventory and asking it, as a
// technician runs it, against stand-in devices on loopback addresses: a
// fleet whose devices report mixed versions, dead addresses, a batch killed
// half-way, and inventory files that must be refused.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "moravel/inventory/inventory.h"
#include "tests/moravel/device_process.h"
#include "tests/support/child_program.h"
#include "tests/support/loopback.h"
#include "tests/support/scratch_folder.h"

namespace moravel {
namespace {

using test_support::RunProgram;

// The program's path goes in front as argv[0]. args is a copy, so a caller's list can be used
// again.
std::vector<std::string> Cli(std::vector<std::string> args) {
  args.insert(args.begin(), MORAVEL_CLI_PATH);
  return args;
}

std::string Join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) joined += (joined.empty() ? "" : ",") + part;
  return joined;
}

// The search goes on one character after each match, so overlapping ones count too: "aa" is found
// twice in "aaa". With "\n" as the needle it counts lines.
int Count(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// IP -> outcome of every ROW<TAB>IP<TAB>OUTCOME<TAB>MESSAGE line.
std::map<std::string, std::string> Outcomes(const std::string& out) {
  std::map<std::string, std::string> outcomes;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    const size_t a = line.find('\t');
    const size_t b = line.find('\t', a + 1);
    const size_t c = line.find('\t', b + 1);
    if (c != std::string::npos) outcomes[line.substr(a + 1, b - a - 1)] = line.substr(b + 1, c - b - 1);
    start = end + 1;
  }
  return outcomes;
}

// The version requests a fleet's log shows for one of its addresses.
int ReadsOf(const std::string& log, const std::string& ip) {
  int n = 0;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    if (line.rfind(ip + " ", 0) == 0 && line.find("read-version") != std::string::npos) ++n;
    start = end + 1;
  }
  return n;
}

// The first column of every line.
std::vector<std::string> FirstColumn(const std::string& out) {
  std::vector<std::string> column;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    // "1<TAB>version" gives "1". The tests use it for the address column of devices and the run
    // number column of runs.
    column.push_back(out.substr(start, out.find('\t', start) - start));
    start = end + 1;
  }
  return column;
}

class InventoryCliTest : public ::testing::Test {
 protected:
  // Stand-in devices at `addresses` (one or several, comma-separated).
  std::unique_ptr<test::DeviceProcess> Devices(const std::string& addresses,
                                               std::vector<std::string> options = {}) {
    // Every call gets a folder of its own, devices-1, devices-2 and so on, so two groups in one
    // test do not share files or logs.
    auto devices = std::make_unique<test::DeviceProcess>(
        addresses, scratch.Root() / ("devices-" + std::to_string(++m_fleets)), std::move(options));
    EXPECT_TRUE(devices->Ready()) << devices->Log();
    return devices;
  }

  // The folder is entered as the working folder, which is why the tests can use plain names such
  // as site.csv and moravel.db. gtest builds a new fixture for each test, so each starts without
  // an inventory.
  test_support::ScratchFolder scratch{test_support::ScratchFolder::Enter::kYes};

 private:
  int m_fleets = 0;
};

// The rollout of a technician: what is out there, then a job over the
// devices not yet at the version, then what the inventory says.
TEST_F(InventoryCliTest, ARolloutSkipsTheDevicesAlreadyAtTheVersion) {
  const auto ips = test_support::LoopbackAddresses(4);  // two at V2.3, one at V2.2, one dead
  // Two processes, because all devices of one process share the --version option. Nothing is
  // started at ips[3]: that is the dead address.
  auto current = Devices(ips[0] + "," + ips[1], {"--version", "V2.3"});
  auto old = Devices(ips[2], {"--version", "V2.2"});
  // The columns are number, name and address. The name =lift starts like a formula on purpose; the
  // export at the end has to defuse it.
  scratch.Write("site.csv", "1010101101,hall," + ips[0] + "\n1010101102,gate," + ips[1] +
                                "\n1010101103,=lift," + ips[2] + "\n1010101104,roof," + ips[3] +
                                "\n");
  auto r = RunProgram(Cli({"batch", "version", "site.csv"}));
  // The dead address fails, and one failed device is enough for exit status 1. The three others
  // have their versions recorded by this run.
  EXPECT_EQ(r.exitCode, 1) << r.err;
  ASSERT_TRUE(scratch.Exists("moravel.db"));

  // Without a read first: the inventory's versions decide.
  r = RunProgram(Cli({"batch", "restart", "site.csv", "--unless-version", "V2.3"}));
  EXPECT_EQ(r.exitCode, 1) << r.err;
  // The first two are skipped on the strength of the recorded V2.3. The dead one has no version on
  // record, so it is tried and fails.
  EXPECT_EQ(Outcomes(r.out), (std::map<std::string, std::string>{{ips[0], "skipped"},
                                                                 {ips[1], "skipped"},
                                                                 {ips[2], "ok"},
                                                                 {ips[3], "failed"}}))
      << r.out;
  // The message says that the device is already at version V2.3.
  EXPECT_NE(r.out.find("1\t" + ips[0] + "\tskipped\t已是版本 V2.3\n"), std::string::npos) << r.out;
  // The wait comes first because the device writes its log in a process of its own, perhaps a
  // little after the client has finished.
  ASSERT_TRUE(old->WaitForLog(" restart "));
  EXPECT_EQ(Count(current->Log(), " restart "), 0) << current->Log();

  // With a read first, into an inventory that knows nothing yet; skipped
  // counts as ok for the exit status.
  const std::string live = ips[0] + "," + ips[1] + "," + ips[2];
  r = RunProgram(Cli({"--db", "fresh.db", "batch", "restart", live, "--unless-version", "V2.3",
                      "--check-first", "--report", "fresh.csv"}));
  // The list in live leaves out the dead address, so nothing fails here.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Outcomes(r.out), (std::map<std::string, std::string>{
                                 {ips[0], "skipped"}, {ips[1], "skipped"}, {ips[2], "ok"}}))
      << r.out;
  // The report carries the same two skipped devices with the same message as the output.
  EXPECT_EQ(Count(scratch.Read("fresh.csv"), ",skipped,已是版本 V2.3,"), 2);
  EXPECT_EQ(Count(current->Log(), " restart "), 0) << current->Log();

  // What the inventory knows: the versions read, the devices not yet there,
  // the runs and one device's history.
  r = RunProgram(Cli({"inventory", "devices", "--not-version", "V2.3"}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // A device whose version was never read counts as not at V2.3, so the dead address is listed
  // with the old one.
  EXPECT_EQ(FirstColumn(r.out), (std::vector<std::string>{ips[2], ips[3]})) << r.out;
  EXPECT_NE(r.out.find(ips[2] + "\tV2.2\t"), std::string::npos) << r.out;
  r = RunProgram(Cli({"inventory", "devices", "--version", "V2.3"}));
  EXPECT_EQ(FirstColumn(r.out), (std::vector<std::string>{ips[0], ips[1]})) << r.out;
  r = RunProgram(Cli({"inventory", "devices", "--not-seen-since", "2000-01-01"}));
  // The three live devices answered just now, long after 2000. Only the one that has never
  // answered is left.
  EXPECT_EQ(FirstColumn(r.out), (std::vector<std::string>{ips[3]})) << r.out;

  // A command for a single device is recorded as a run too; it becomes run 3 below.
  r = RunProgram(Cli({"version", ips[2]}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  r = RunProgram(Cli({"inventory", "runs"}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The version batch, the restart batch and the single read. The restart with --check-first went
  // to fresh.db and so has no number here.
  EXPECT_EQ(FirstColumn(r.out), (std::vector<std::string>{"1", "2", "3"})) << r.out;
  EXPECT_NE(r.out.find("\tversion\t-\tsite.csv\tmoravel-cli\t"), std::string::npos) << r.out;
  // The restart batch: one device restarted, the dead one failed and two were skipped, which makes
  // 4.
  EXPECT_NE(r.out.find("total 4 ok 1 failed 1 unconfirmed 0 skipped 2"), std::string::npos) << r.out;
  // The single read had no list file, so a dash stands where the batch shows site.csv.
  EXPECT_NE(r.out.find("\tversion\t-\t-\tmoravel-cli\t"), std::string::npos) << r.out;
  EXPECT_EQ(Count(r.out, "unfinished"), 0) << r.out;

  r = RunProgram(Cli({"inventory", "history", ips[2]}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // One line for each of the three runs, since ips[2] took part in all of them.
  EXPECT_EQ(Count(r.out, "\n"), 3) << r.out;
  EXPECT_NE(r.out.find("\t1\tversion\tok\tV2.2\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\t2\trestart\tok\t"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\t3\tversion\tok\tV2.2\n"), std::string::npos) << r.out;

  r = RunProgram(Cli({"inventory", "export", "devices.csv"}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string exported = scratch.Read("devices.csv");
  // The file starts with the UTF-8 byte order mark, by which spreadsheet programs recognise the
  // encoding. The headings after IP mean number, name and version.
  EXPECT_EQ(exported.rfind("\xEF\xBB\xBFIP,编号,名称,版本,", 0), 0u) << exported;
  // The apostrophe in front of =lift makes a spreadsheet take it as text and not work it out as a
  // formula.
  EXPECT_NE(exported.find(ips[2] + ",1010101103,'=lift,V2.2,"), std::string::npos) << exported;
  r = RunProgram(Cli({"inventory", "export"}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Without a file name the command picks one, beginning with the words for "device list", and
  // prints it.
  ASSERT_EQ(r.out.rfind("设备清单-", 0), 0u) << r.out;
  // The last character of the output is the newline, which is not part of the name.
  EXPECT_TRUE(scratch.Exists(r.out.substr(0, r.out.size() - 1)));
}

// Killed half-way: every device whose line was printed is in the inventory,
// the run stays unfinished, and --only-failed RUN runs just the rest.
TEST_F(InventoryCliTest, AKilledBatchKeepsEveryPrintedDeviceAndRerunsTheRestByRunNumber) {
  const auto ips = test_support::LoopbackAddresses(6);
  // With --jobs 1 below, six devices at 300 ms each take about 1.8 seconds, which leaves time to
  // kill the batch between two of them.
  auto fleet = Devices(Join(ips), {"--reply-delay", "300"});
  test_support::ChildOptions options;
  options.argv = Cli({"batch", "version", Join(ips), "--jobs", "1"});
  options.outputPath = scratch.Path("out");
  options.errorPath = scratch.Path("err");
  test_support::ChildProgram cli(std::move(options));
  // Polls the output file for up to 5 seconds until two lines are there, so the kill comes after
  // some devices but before the last.
  for (int i = 0; i < 500 && Count(scratch.Read("out"), "\n") < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // SIGKILL cannot be caught, so the program gets no chance to save anything on its way out: what
  // the inventory holds was written before.
  cli.Signal(SIGKILL);
  EXPECT_EQ(cli.Wait().signal, SIGKILL);
  const auto printed = Outcomes(scratch.Read("out"));
  // At least two printed and not all six; otherwise the kill came too early or too late and the
  // checks below would prove nothing.
  ASSERT_GE(printed.size(), 2u) << scratch.Read("err");
  ASSERT_LT(printed.size(), ips.size());

  std::string error;
  auto inventory = inventory::Inventory::Open("moravel.db", false, error);
  ASSERT_TRUE(inventory) << error;
  std::vector<inventory::RunRecord> runs;
  ASSERT_TRUE(inventory->Runs(runs, error)) << error;
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_FALSE(runs[0].ended);
  std::vector<inventory::ResultRecord> results;
  ASSERT_TRUE(inventory->RunResults(runs[0].id, results, error)) << error;
  std::map<std::string, std::string> recorded;
  for (const auto& result : results) recorded[result.ip] = result.outcome;
  // Checked in this direction only: a device may have been recorded and the program killed before
  // its line was printed. The reverse, printed but not recorded, fails because recorded[ip] is
  // then empty.
  for (const auto& [ip, outcome] : printed) EXPECT_EQ(recorded[ip], outcome) << ip;
  // Closes the test's own handle before the next commands open the same file.
  inventory.reset();

  auto r = RunProgram(Cli({"inventory", "runs"}));
  EXPECT_NE(r.out.find("\tunfinished\t"), std::string::npos) << r.out;

  r = RunProgram(Cli({"batch", "version", Join(ips), "--only-failed", "1"}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const auto rerun = Outcomes(r.out);
  // The two sets must add up to the whole list: with 2 devices recorded, the new run prints 4. The
  // check after it makes sure that they do not overlap.
  EXPECT_EQ(rerun.size() + recorded.size(), ips.size()) << r.out;
  for (const auto& [ip, outcome] : rerun) EXPECT_FALSE(recorded.contains(ip)) << ip;
  // A device recorded before the kill was not asked again.
  for (const auto& [ip, outcome] : recorded) EXPECT_EQ(ReadsOf(fleet->Log(), ip), 1) << ip;

  // An unknown run number is refused with status 2 and not taken as a run without failures.
  r = RunProgram(Cli({"batch", "version", Join(ips), "--only-failed", "7"}));
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("the inventory holds no run 7"), std::string::npos) << r.err;
}

// A damaged or foreign moravel.db stops every recording command before
// anything is sent, names the file and why, and stays as it was.
TEST_F(InventoryCliTest, ARefusedInventoryStopsTheCommandBeforeAnythingIsSent) {
  const auto ip = test_support::LoopbackAddress();
  auto device = Devices(ip);
  // Used below with its terminating zero, which makes the 16 bytes every SQLite 3 file starts
  // with. With one more byte the file is 17 long, far short of the 100-byte header, so it looks
  // like SQLite but is cut off.
  const std::string foreign = "SQLite format 3";
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"a spreadsheet saved over it", "IP,version\r\n", "not an inventory (not an SQLite database)"},
      {"a cut SQLite header", std::string(foreign.c_str(), foreign.size() + 1) + "\x10",
       "damaged or not an inventory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scratch.Write("moravel.db", c.bytes);
    // A batch and a single command both record, so both have to refuse the file.
    for (const auto& args : {std::vector<std::string>{"batch", "version", ip},
                             std::vector<std::string>{"version", ip}}) {
      const auto r = RunProgram(Cli(args));
      EXPECT_EQ(r.exitCode, 2) << args[0];
      EXPECT_NE(r.err.find("moravel.db: "), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
      EXPECT_EQ(r.out, "");
    }
    const auto r = RunProgram(Cli({"inventory", "devices"}));
    // Asking the inventory fails with 1, while the commands that would have sent something stop
    // with 2.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    // Compared byte for byte after all three commands, so none of them may have repaired, replaced
    // or emptied the file.
    EXPECT_EQ(scratch.Read("moravel.db"), c.bytes);
  }
  // Covers both cases at once, since the device ran through the whole loop.
  EXPECT_EQ(Count(device->Log(), "read-version"), 0) << device->Log();
  // --db off works beside it.
  const auto r = RunProgram(Cli({"--db", "off", "version", ip}));
  // The damaged file of the last case is still in place, so this success shows that --db off
  // leaves it alone.
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST_F(InventoryCliTest, AWorkingFolderThatTakesNoFileRecordsInTheUserDataFolder) {
  const auto ip = test_support::LoopbackAddress();
  auto device = Devices(ip);
  test_support::ChildOptions options;
  // No ordinary file can be created in /proc, not even by root, so the test works whichever user
  // runs it.
  options.argv = Cli({"--workdir", "/proc", "version", ip});
  // Points the user data folder into the scratch folder, so the test leaves nothing in the real
  // one.
  options.environment = {"XDG_DATA_HOME=" + scratch.Path("data").string()};
  const auto r = test_support::RunChild(std::move(options));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string db = scratch.Path("data").string() + "/moravel/moravel.db";
  // The change of place is announced on stderr with the full path, though the command itself
  // succeeds.
  EXPECT_NE(r.err.find("the working folder /proc takes no file: the inventory is " + db),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(std::filesystem::exists(db));
}

TEST_F(InventoryCliTest, WrongInventoryCommandLinesExitTwoAndAMissingInventoryOne) {
  struct Case {
    std::vector<std::string> args;
    int exit;
    const char* message;
  };
  const Case cases[] = {
      {{"inventory"}, 2, "missing devices, runs, history or export"},
      {{"inventory", "hosts"}, 2, "unknown inventory command 'hosts'"},
      {{"inventory", "devices", "--not-seen-since", "18.12.2026"}, 2,
       "--not-seen-since takes a date, YYYY-MM-DD"},
      {{"inventory", "devices", "--version", "V1", "--not-version", "V2"}, 2, "takes one of"},
      {{"inventory", "runs", "--version", "V1"}, 2, "are for devices"},
      {{"inventory", "history"}, 2, "inventory history takes IP"},
      {{"inventory", "history", "127.0.0.010"}, 2, "not an address"},
      {{"inventory", "export", "d.ods"}, 2, "an export is a .xlsx or .csv file"},
      {{"inventory", "--frob", "runs"}, 2, "unknown option '--frob'"},
      {{"batch", "version", "127.0.0.1", "--check-first"}, 2, "--check-first is for --unless-version"},
      {{"--db", "off", "batch", "version", "127.0.0.1", "--only-failed", "3"}, 2,
       "--only-failed RUN reads the inventory"},
      {{"inventory", "runs"}, 1, "moravel.db: no inventory here"},
      {{"inventory", "--db", "off", "runs"}, 1, "--db off: there is no inventory to ask"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const auto r = RunProgram(Cli(c.args));
    EXPECT_EQ(r.exitCode, c.exit);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // Asking never made a file.
  EXPECT_FALSE(scratch.Exists("moravel.db"));
}

}  // namespace
}  // namespace moravel
