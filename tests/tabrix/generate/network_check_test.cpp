// The network check names every fault the engine would stop at, with its
// rows, in one pass; and on any table it finds a fault exactly when the
// engine fails on the document the writer makes of it.
#include "tabrix/generate/network_check.h"

#include <gtest/gtest.h>

#include <random>

#include "tabrix/engine/diagnostics.h"
#include "tabrix/engine/engine_run.h"
#include "tabrix/generate/document_writer.h"
#include "tabrix/generate/generate_command.h"
#include "tabrix/generate/row_check.h"
#include "tabrix/generate/table_problems.h"
#include "tests/tabrix/generate/test_support.h"

namespace tabrix {
namespace {

using testing::MakeTable;
using testing::RowText;

// Builds a row with a number of its own and an empty name, so that a table made of such rows can
// differ only in address, mask and gateway. Row(1, ...) has the number 1010101001.
RowText Row(int n, const std::string& ip, const std::string& mask, const std::string& gateway) {
  return {std::to_string(1010101000LL + n), "", ip, mask, gateway};
}

// Reduces faults to their row lists, in the order found, so that a whole result can be compared at
// once.
std::vector<std::vector<int>> RowsOfFaults(const std::vector<NetworkFault>& faults) {
  std::vector<std::vector<int>> rows;
  for (const NetworkFault& fault : faults) rows.push_back(fault.rows);
  return rows;
}

TEST(NetworkCheckTest, ThreeSlipsInOneTableAreThreeFaultsEachAtItsRow) {
  const DeviceTable table = MakeTable({
      Row(1, "192.168.1.10", "255.255.255.0", "192.168.1.1"),
      Row(2, "192.168.1.11", "255.255.255.0", "192.168.1.1"),
      Row(3, "192.168.1.12", "255.255.0.255", "192.168.1.1"),  // mask not contiguous
      Row(4, "192.168.2.10", "255.255.255.0", "192.168.2.1"),
      Row(5, "192.168.2.11", "255.255.255.0", "192.168.3.1"),  // gateway outside
      Row(6, "192.168.4.10", "255.255.255.0", "192.168.4.1"),
      Row(7, "192.168.4.11", "255.255.255.1", "192.168.4.1"),  // mask not contiguous
  });
  const std::vector<NetworkFault> faults = CheckNetworks(table);
  ASSERT_EQ(faults.size(), 3u);
  std::vector<std::pair<int, int>> anchors;
  for (const NetworkFault& fault : faults) {
    EXPECT_EQ(fault.kind, NetworkFaultKind::kSegmentsOverlap);
    anchors.emplace_back(fault.row, fault.column);
  }
  // Each fault points at the cell to correct, with rows counted from 0: the mask of the third row,
  // the gateway of the fifth and the mask of the seventh.
  const std::vector<std::pair<int, int>> expected = {
      {2, kColumnMask}, {4, kColumnGateway}, {6, kColumnMask}};
  EXPECT_EQ(anchors, expected);
  EXPECT_EQ(faults[1].rows, (std::vector<int>{3, 4}));
  EXPECT_EQ(faults[2].rows, (std::vector<int>{5, 6}));
  // The text meant for the user counts rows from 1, so index 2 appears as row 3.
  EXPECT_NE(faults[0].cause.find(u"第 3 行的mask 255.255.0.255 不是连续的掩码"), std::u16string::npos)
      << ToUtf8(faults[0].cause);
  EXPECT_NE(faults[1].cause.find(u"gateway 192.168.3.1 不在它的网段 192.168.2.0/24 内"), std::u16string::npos)
      << ToUtf8(faults[1].cause);

  // The panel lists them with the row faults, in the same pass.
  int listed = 0;
  for (const TableProblem& problem : ListTableProblems(table)) {
    // The list may also hold problems of other levels. As no row here is faulty in itself, the
    // faults in it must be just the three network ones.
    if (problem.level != ProblemLevel::kFault) continue;
    EXPECT_EQ(problem.message, kNetworkFaultMessage);
    EXPECT_FALSE(problem.rows.empty());
    ++listed;
  }
  EXPECT_EQ(listed, 3);
}

TEST(NetworkCheckTest, AnOverlapNamesTheRowsOfBothSegments) {
  const DeviceTable table = MakeTable({
      Row(1, "10.0.0.5", "255.255.0.0", "10.0.0.1"),
      Row(2, "10.0.3.5", "255.255.255.0", "10.0.3.1"),
      Row(3, "10.0.0.6", "255.255.0.0", "10.0.0.1"),
  });
  const std::vector<NetworkFault> faults = CheckNetworks(table);
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0].rows, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(faults[0].cause,
            u"第 1、3 行的网段 10.0.0.0/16 与第 2 行的网段 10.0.3.0/24 重叠："
            u"一个地址只能属于一个网段，请检查这些行的 IP 和 mask");
}

// One table and the faults expected of it. kinds and rowsOfFaults run in parallel, entry k of both
// describing fault k, and both are empty for a table that passes.
struct FaultCase {
  const char* name;
  std::vector<RowText> rows;
  std::vector<NetworkFaultKind> kinds;
  std::vector<std::vector<int>> rowsOfFaults;
};

TEST(NetworkCheckTest, EveryWayTheEngineFailsIsNamedWithItsRows) {
  std::vector<RowText> manySegments;
  for (int i = 0; i < 256; ++i)
    manySegments.push_back(Row(i, "10." + std::to_string(i / 256) + "." + std::to_string(i % 256) + ".5",
                               "255.255.255.0", "10.0." + std::to_string(i % 256) + ".1"));
  std::vector<RowText> fullSegment;
  for (int i = 0; i < 4; ++i) fullSegment.push_back(Row(i, "10.0.0." + std::to_string(4 + i), "255.255.255.252", "10.0.0.5"));
  const std::vector<FaultCase> cases = {
      {"a valid table", {Row(1, "192.168.1.10", "255.255.255.0", "192.168.1.1")}, {}, {}},
      {"a mask not contiguous, alone, passes as the engine passes it",
       {Row(1, "192.168.1.10", "255.255.0.255", "192.168.1.1")}, {}, {}},
      {"the last network of all",
       {Row(1, "255.255.255.7", "255.255.255.0", "10.0.0.1")},
       {NetworkFaultKind::kEndBeyondLastAddress}, {{0}}},
      {"one network under two gateways",
       {Row(1, "192.168.1.10", "255.255.255.0", "192.168.1.1"),
        Row(2, "192.168.1.11", "255.255.255.0", "192.168.1.1"),
        Row(3, "192.168.1.12", "255.255.255.0", "192.168.1.254")},
       {NetworkFaultKind::kSegmentsOverlap}, {{0, 1, 2}}},
      {"one address written two ways",
       {Row(1, "10.1", "255.0.0.0", "10.0.0.254"), Row(2, "10.0.0.1", "255.0.0.0", "10.0.0.254")},
       {NetworkFaultKind::kSameAddress}, {{0, 1}}},
      {"mask 0.0.0.0 holds no device",
       {Row(1, "10.0.0.10", "0.0.0.0", "10.0.0.1")}, {NetworkFaultKind::kSegmentFull}, {{0}}},
      {"an exhausted range", fullSegment, {NetworkFaultKind::kSegmentFull}, {{0, 1, 2, 3}}},
      {"more than 255 segments", manySegments, {NetworkFaultKind::kTooManySegments}, {{255}}},
      {"a row at its network's address in a full /30",
       {Row(1, "10.0.0.4", "255.255.255.252", "10.0.0.5")}, {}, {}},
      {"a row at its network's address with no address left",
       {Row(1, "10.0.0.4", "255.255.255.254", "10.0.0.5")}, {NetworkFaultKind::kNoAddressLeft}, {{0}}},
  };
  for (const FaultCase& c : cases) {
    const std::vector<NetworkFault> faults = CheckNetworks(MakeTable(c.rows));
    std::vector<NetworkFaultKind> kinds;
    for (const NetworkFault& fault : faults) {
      kinds.push_back(fault.kind);
      EXPECT_FALSE(fault.cause.empty()) << c.name;
      // The row a fault points at must be among the rows it lists; otherwise its position and its
      // row list would contradict each other.
      EXPECT_NE(std::find(fault.rows.begin(), fault.rows.end(), fault.row), fault.rows.end()) << c.name;
    }
    EXPECT_EQ(kinds, c.kinds) << c.name;
    EXPECT_EQ(RowsOfFaults(faults), c.rowsOfFaults) << c.name;
  }
}

// Alone, a mask not contiguous and a gateway outside its subnet pass the
// engine: the panel warns; beside other segments they are faults, and the
// fault stands for the warning.
TEST(NetworkCheckTest, SlipsThatPassTheEngineAreWarnings) {
  // Collects the row and column of each warning and leaves faults out, so the two levels can be
  // checked separately.
  auto warnings = [](const DeviceTable& table) {
    std::vector<std::pair<int, int>> cells;
    for (const TableProblem& p : ListTableProblems(table))
      if (p.level == ProblemLevel::kWarning) cells.emplace_back(p.row, p.column);
    return cells;
  };
  // The two slips lie in networks far apart, so neither segment touches the other and the engine
  // has nothing to refuse.
  const DeviceTable alone = MakeTable({
      {"1010101001", "a", "192.168.1.12", "255.255.0.255", "192.168.1.1"},
      {"1010101002", "b", "10.0.7.11", "255.255.255.0", "10.0.3.1"},
  });
  EXPECT_TRUE(CheckNetworks(alone).empty());
  EXPECT_EQ(warnings(alone), (std::vector<std::pair<int, int>>{{0, kColumnMask}, {1, kColumnGateway}}));

  const DeviceTable beside = MakeTable({
      {"1010101001", "a", "192.168.2.10", "255.255.255.0", "192.168.2.1"},
      {"1010101002", "b", "192.168.2.11", "255.255.255.0", "192.168.3.1"},
  });
  EXPECT_EQ(CheckNetworks(beside).size(), 1u);
  EXPECT_TRUE(warnings(beside).empty());
}

// The generate command hands the faults back beside the engine's failure,
// found before the engine ran; a run that succeeds has none to give.
TEST(NetworkCheckTest, GenerateHandsBackTheFaultsOfAFailedRun) {
  test_support::ScratchFolder folder(test_support::ScratchFolder::Enter::kYes);
  const DeviceTable table = MakeTable({
      Row(1, "192.168.1.10", "255.255.255.0", "192.168.1.1"),
      Row(2, "192.168.1.11", "255.255.255.0", "192.168.1.254"),
  });
  // The same faulty table goes through twice, and only the engine's answer differs. With verdict 1
  // the result must carry no faults, even though the check would find one in this table.
  for (const int verdict : {0, 1}) {
    NetItemList segments;
    testing::RecordingPrompter prompter;
    const GenerateResult result =
        GenerateConfiguration(table, segments, true, prompter, std::function<int()>([verdict] { return verdict; }));
    EXPECT_EQ(result.networkFaults.size(), verdict == 0 ? 1u : 0u) << verdict;
    if (verdict == 0) EXPECT_EQ(result.networkFaults[0].rows, (std::vector<int>{0, 1}));
  }
}

TEST(NetworkCheckTest, RowsAreNamedInRunsAndCutAfterSix) {
  EXPECT_EQ(RowsText({0}), u"1");
  // Indexes count from 0 and the text from 1: 0, 1, 2 join into 1–3, and 4 stands alone as 5.
  EXPECT_EQ(RowsText({0, 1, 2, 4}), u"1–3、5");
  // None of the eight rows are neighbours, so nothing joins. Six are written out and the text
  // closes with the total of 8.
  EXPECT_EQ(RowsText({0, 2, 4, 6, 8, 10, 12, 14}), u"1、3、5、7、9、11 等共 8");
}

// Quiet engine runs: the diagnostic lines go nowhere.
class NullSink : public DiagnosticSink {
 public:
  void Write(std::string_view) override {}
};

// Random tables of a few networks and the slips people make, written and
// run through the engine: a fault is found exactly when the engine fails.
TEST(NetworkCheckTest, FindsAFaultExactlyWhenTheEngineFails) {
  test_support::ScratchFolder folder(test_support::ScratchFolder::Enter::kYes);
  NullSink sink;
  // The sink is a setting shared by all engine runs in the process, so the earlier one is kept to
  // be put back at the end.
  DiagnosticSink* previous = SetDiagnosticSink(&sink);
  // The seed is fixed and the numbers are reduced with % instead of a library distribution, so the
  // same tables come up on each run and a failure can be repeated.
  std::mt19937 random(20261217);
  // The ordinary mask appears twice to make it more frequent. The others bring in wide networks
  // that swallow their neighbours, tiny ones that fill up, and masks with gaps.
  const char* masks[] = {"255.255.255.0", "255.255.255.0", "255.255.0.0", "255.255.255.252",
                         "255.255.255.254", "255.255.0.255", "255.255.255.1", "0.0.0.0",
                         "255.255.255.128", "255.0.0.0"};
  const char* bases[] = {"192.168.1.", "192.168.2.", "10.0.0.", "255.255.255.", "192.168.0."};
  int failures = 0;
  for (int round = 0; round < 150; ++round) {
    std::vector<RowText> rows;
    const int count = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < count; ++i) {
      const std::string base = bases[random() % 5];
      // Last octets stay within 0 to 7, so repeated addresses, network addresses and clashes with
      // the gateway at 1 come up often in tables of at most six rows.
      const std::string ip = base + std::to_string(random() % 8);
      // About one row in four gets a gateway that does not follow from its base, the slip of a
      // gateway outside the subnet.
      const std::string gateway = random() % 4 == 0 ? "192.168.3.1" : base + "1";
      rows.push_back(Row(i, ip, masks[random() % 10], gateway));
    }
    const DeviceTable table = MakeTable(rows);
    // Tables with a fault in a single row are passed over, since the generate command stops at
    // those before it writes a document or runs the engine.
    if (CheckTable(table).row >= 0) continue;
    NetItemList segments;
    testing::RecordingPrompter prompter;
    ASSERT_TRUE(WriteConfigurationDocument(table, segments, true, prompter, "test.xml"));
    // GenerateConfigTable takes no arguments and works from the document just written and the
    // engine's own settings, so these are reset to keep one round from affecting the next.
    RestoreEngineDefaults();
    const int engine = GenerateConfigTable();
    const std::vector<NetworkFault> faults = CheckNetworks(table);
    std::string listing;
    for (const RowText& row : rows) listing += row.ip + " " + row.mask + " " + row.gateway + "\n";
    // Fails in both directions, for a fault the check misses and for one it reports although the
    // engine succeeds. The listing prints the table that caused the disagreement.
    EXPECT_EQ(engine == 1, faults.empty()) << listing << (faults.empty() ? "" : ToUtf8(faults[0].cause));
    failures += engine != 1;
  }
  // The quiet sink is a local of this test. If it stayed installed, later engine runs in this
  // process would write to a destroyed object.
  SetDiagnosticSink(previous);
  EXPECT_GT(failures, 10);  // the rounds did reach the faults
}

}  // namespace
}  // namespace tabrix
