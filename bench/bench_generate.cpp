// The generate road without the engine: whole-table check, segment
// derivation and writing test.xml, on tables of 1,000 to 100,000 rows.
// Rows have unique device numbers and IPs in /26 networks (one segment per
// 64 rows), so every look-up path is taken and every row passes.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "tabrix/generate/document_writer.h"
#include "tabrix/generate/row_check.h"
#include "tabrix/generate/table_problems.h"
#include "tabrix/generate/segments.h"
#include "tabrix/table/text_codec.h"

namespace {

using namespace tabrix;

// Shifts out the four bytes from the highest down, so 0x0A000041 becomes 10.0.0.65.
std::u16string Dotted(std::uint32_t v) {
  return FromUtf8(std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 255) + "." +
                  std::to_string((v >> 8) & 255) + "." + std::to_string(v & 255));
}

DeviceTable MakeTable(int rows) {
  DeviceTable table;
  for (int i = 0; i < rows; ++i) {
    const std::uint32_t ip = (10u << 24) + 2 + static_cast<std::uint32_t>(i);
    const int r = table.InsertRow(i, DecimalText(i + 1));
    table.SetCellText(r, kColumnDeviceNumber, DecimalText(1000000000LL + i));
    table.SetCellText(r, kColumnName, u"分机" + DecimalText(i));
    table.SetCellText(r, kColumnIp, Dotted(ip));
    table.SetCellText(r, kColumnMask, u"255.255.255.192");
    table.SetCellText(r, kColumnGateway, Dotted((ip & 0xFFFFFFC0u) + 1));
  }
  return table;
}

// Builds the table for a row count on first request and hands the same one to each later benchmark
// of that size. The references stay valid as other sizes are added, because std::map does not move
// its elements. Callers fetch the table before their timing loop, so building it is not measured.
const DeviceTable& TableOf(int rows) {
  static std::map<int, DeviceTable> tables;
  auto it = tables.find(rows);
  if (it == tables.end()) it = tables.emplace(rows, MakeTable(rows)).first;
  return it->second;
}

// Drops each message, so writing the document needs no user interface.
class NullPrompter : public MessagePrompter {
 public:
  void ShowMessage(const std::u16string&, const std::u16string&, MessageIcon, bool) override {}
};

void BM_CheckTable(benchmark::State& state) {
  const DeviceTable& table = TableOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const TableCheck check = CheckTable(table);
    // A row of -1 means that no row failed; any other value ends the benchmark with an error
    // instead of a time.
    if (check.row != -1) state.SkipWithError("a row failed the check");
    benchmark::DoNotOptimize(check);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The problems panel's refresh: every row's check and warnings, which must
// stay linear for a 100,000-row table to stay responsive while typing.
void BM_ListTableProblems(benchmark::State& state) {
  const DeviceTable& table = TableOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const std::vector<TableProblem> problems = ListTableProblems(table);
    benchmark::DoNotOptimize(problems.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DeriveSegments(benchmark::State& state) {
  const DeviceTable& table = TableOf(static_cast<int>(state.range(0)));
  // Kept outside the loop because the segment count is read from it afterwards.
  NetItemList segments;
  for (auto _ : state) {
    DeriveSegments(table, segments);
    int sum = 0;
    // Each pass times one look-up per row as well as the derivation; the sum gives the look-ups a
    // used result, so they cannot be optimized away.
    for (int r = 0; r < table.RowCount(); ++r) sum += SegmentIdOfRow(table, r, segments);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["segments"] = segments.Size();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_WriteConfigurationDocument(benchmark::State& state) {
  const DeviceTable& table = TableOf(static_cast<int>(state.range(0)));
  std::string folder = (std::filesystem::temp_directory_path() / "bench-generate-XXXXXX").string();
  // mkdtemp replaces the X's inside the string itself, so folder holds the real name from here on.
  if (!mkdtemp(folder.data())) {
    state.SkipWithError("no scratch folder");
    return;
  }
  const std::string path = folder + "/test.xml";
  NetItemList segments;
  NullPrompter prompter;
  for (auto _ : state) {
    if (!WriteConfigurationDocument(table, segments, true, prompter, path))
      state.SkipWithError("test.xml not written");
  }
  // The size has to be read before the folder is removed. Each pass writes the same path, so this
  // is one document's size, not a total.
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  std::filesystem::remove_all(folder);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_CheckTable)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
// With linear cost, the second size takes about 100 times as long as the first.
BENCHMARK(BM_ListTableProblems)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeriveSegments)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteConfigurationDocument)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
