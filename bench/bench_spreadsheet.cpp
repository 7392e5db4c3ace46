// Workbook exchange on large tables: reading a 100,000-row .xlsx (made by
// openpyxl: numbers and inline strings) and writing a 10,000-row one from the
// shipped template, each with the peak memory of a process doing just that. The same
// read is timed with openpyxl (Debian's python3-openpyxl, read-only mode) in
// the same run, and the ratio printed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/workbook/xlsx_reader.h"
#include "tabrix/spreadsheet/file_util.h"
#include "tabrix/spreadsheet/xlsx_writer.h"
#include "tabrix/table/text_codec.h"

extern char** environ;

namespace {

using namespace tabrix;

constexpr int kReadRows = 100000;
constexpr int kWriteRows = 10000;
const std::string kReference = std::string(TABRIX_SOURCE_DIR) + "/bench/spreadsheet_reference.py";
const std::string kTemplate = std::string(TABRIX_SOURCE_DIR) + "/tabrix/spreadsheet/templates/SourceFile.xlsx";

TempFolder g_folder;
std::string g_book;

// Runs /usr/bin/python3 with the reference script; gives its standard output.
std::string RunReference(std::vector<std::string> args) {
  args.insert(args.begin(), {"/usr/bin/python3", kReference});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string outPath = g_folder.Path() + "/reference.out";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  int status = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) != pid ||
      !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_spreadsheet: %s failed\n", kReference.c_str());
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  std::string out;
  if (std::FILE* f = std::fopen(outPath.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, f)) out += buf;
    std::fclose(f);
  }
  return out;
}

SheetRows WriteRows() {
  SheetRows rows;
  for (int i = 0; i < kWriteRows; ++i)
    rows.push_back({DecimalText(1000000000LL + i), u"分机" + DecimalText(i), u"10.0." + DecimalText(i / 250) + u"." + DecimalText(i % 250 + 2),
                    u"255.255.255.0", u"10.0." + DecimalText(i / 250) + u".1"});
  return rows;
}

void BM_ReadXlsx100k(benchmark::State& state) {
  for (auto _ : state) {
    workbook::TableRows rows;
    if (!workbook::ReadXlsxActiveSheet(g_book, "bench", 5, rows).ok() || rows.rows.size() != kReadRows) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(rows);
  }
  state.SetItemsProcessed(state.iterations() * kReadRows);
}
BENCHMARK(BM_ReadXlsx100k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteXlsx10k(benchmark::State& state) {
  const SheetRows rows = WriteRows();
  const std::string out = g_folder.Path() + "/written.xlsx";
  for (auto _ : state)
    if (!WriteXlsxFromTemplate(kTemplate, "template", rows, out, "out").ok()) state.SkipWithError("write failed");
  state.SetItemsProcessed(state.iterations() * kWriteRows);
}
BENCHMARK(BM_WriteXlsx10k)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peak resident memory of a child that performs the operation once.
long PeakKiB(void (*operation)()) {
  pid_t pid = fork();
  if (pid == 0) {
    operation();
    _exit(0);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  if (!g_folder.Create(error)) {
    std::fprintf(stderr, "bench_spreadsheet: %s\n", error.c_str());
    return 1;
  }
  g_book = g_folder.Path() + "/devices100k.xlsx";
  RunReference({"make", g_book, std::to_string(kReadRows)});

  // Memory first, while this process is still small: each child inherits it.
  long idle = PeakKiB([] {});
  long readPeak = PeakKiB([] {
    workbook::TableRows rows;
    workbook::ReadXlsxActiveSheet(g_book, "bench", 5, rows);
  });
  long writePeak = PeakKiB([] { WriteXlsxFromTemplate(kTemplate, "t", WriteRows(), g_folder.Path() + "/w.xlsx", "w"); });

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("peak RSS: idle process %ld KiB, read 100k rows %ld KiB, write 10k rows %ld KiB\n", idle, readPeak, writePeak);

  // Our own read, timed the same way as the reference: once, wall clock and
  // process CPU time (the fairer figure on a shared machine).
  auto start = std::chrono::steady_clock::now();
  std::clock_t cpuStart = std::clock();
  workbook::TableRows rows;
  workbook::ReadXlsxActiveSheet(g_book, "bench", 5, rows);
  double oursCpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::string reference = RunReference({"read", g_book});
  double theirs = 0, theirsCpu = 0;
  std::sscanf(reference.c_str(), "openpyxl_read_seconds %lf cpu %lf", &theirs, &theirsCpu);
  std::printf("read 100k rows, wall: ours %.3f s, openpyxl %.3f s, openpyxl/ours %.1fx\n", ours, theirs,
              ours > 0 ? theirs / ours : 0.0);
  std::printf("read 100k rows, CPU:  ours %.3f s, openpyxl %.3f s, openpyxl/ours %.1fx\n", oursCpu, theirsCpu,
              oursCpu > 0 ? theirsCpu / oursCpu : 0.0);
  return 0;
}
