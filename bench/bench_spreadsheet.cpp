// Workbook exchange on large tables, each figure beside its baseline in the
// same run:
// - import: reading a 100,000-row .xlsx (made by openpyxl: numbers and
//   inline strings) against `unzip -p` of its sheet (the command anyone can
//   rerun), against inflating the sheet entry in-process (the floor of any
//   reader), and against openpyxl's read-only mode;
// - export: writing 100,000 rows into the shipped template against openpyxl's
//   write-only mode writing the same texts;
// - opening a 300-row .xls natively (freexl) against the converter road
//   (LibreOffice's conversion to .xlsx, then the .xlsx reader);
// - peak memory of a process doing just one of them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "common/workbook/soffice_converter.h"
#include "common/workbook/table_file.h"
#include "common/workbook/xls_reader.h"
#include "common/workbook/xlsx_package.h"
#include "common/workbook/xlsx_reader.h"
#include "common/workbook/zip_archive.h"
#include "tabrix/spreadsheet/file_util.h"
#include "tabrix/spreadsheet/xlsx_writer.h"
#include "tabrix/table/text_codec.h"

extern char** environ;

namespace {

using namespace tabrix;

constexpr int kRows = 100000;
const std::string kReference = std::string(TABRIX_SOURCE_DIR) + "/bench/spreadsheet_reference.py";
const std::string kTemplate = std::string(TABRIX_SOURCE_DIR) + "/tabrix/spreadsheet/templates/SourceFile.xlsx";

struct Timing {
  double wall = 0, cpu = 0;
};

constexpr int kXlsRows = 300;

TempFolder g_folder;
std::string g_book;
std::string g_xls;        // a 300-row .xls saved by LibreOffice; empty without it
std::string g_converter;  // soffice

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

// `unzip -p` of the sheet into /dev/null, as a command line would run it:
// the child's own CPU time (wait4), median of three.
Timing UnzipCommand() {
  workbook::ZipReader zip;
  workbook::XlsxPackage package;
  if (!zip.Open(g_book, "bench").ok() || !workbook::LoadXlsxPackage(zip, "bench", package).ok()) {
    std::fprintf(stderr, "bench_spreadsheet: cannot open %s\n", g_book.c_str());
    std::exit(1);
  }
  std::vector<std::string> args = {"/usr/bin/unzip", "-p", g_book, package.sheets[package.activeTab].path};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<Timing> runs;
  for (int i = 0; i < 3; ++i) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int status = 0;
    rusage usage{};
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0 || wait4(pid, &status, 0, &usage) != pid ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "bench_spreadsheet: /usr/bin/unzip -p failed\n");
      std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    runs.push_back({std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                    seconds(usage.ru_utime) + seconds(usage.ru_stime)});
  }
  std::sort(runs.begin(), runs.end(), [](const Timing& a, const Timing& b) { return a.cpu < b.cpu; });
  return runs[1];
}

const SheetRows& ExportRows() {
  static const SheetRows rows = [] {
    SheetRows made;
    for (int i = 0; i < kRows; ++i)
      made.push_back({DecimalText(1000000000LL + i), u"分机" + DecimalText(i),
                      u"10.0." + DecimalText(i / 250) + u"." + DecimalText(i % 250 + 2), u"255.255.255.0",
                      u"10.0." + DecimalText(i / 250) + u".1"});
    return made;
  }();
  return rows;
}

bool Import() {
  workbook::TableRows rows;
  return workbook::ReadXlsxActiveSheet(g_book, "bench", 5, rows).ok() && rows.rows.size() == kRows;
}

// The floor: the sheet's entry inflated and thrown away.
bool UnzipSheet() {
  workbook::ZipReader zip;
  workbook::XlsxPackage package;
  if (!zip.Open(g_book, "bench").ok() || !workbook::LoadXlsxPackage(zip, "bench", package).ok()) return false;
  std::size_t bytes = 0;
  return zip.ReadStream(package.sheets[package.activeTab].path, [&](const char*, std::size_t n) {
               bytes += n;
               return true;
             }).ok() &&
         bytes > 0;
}

bool ImportXls() {
  workbook::TableRows rows;
  return workbook::ReadXlsActiveSheet(g_xls, "bench.xls", 5, rows).ok() && rows.rows.size() == kXlsRows;
}

// The road every .xls took before: converted by LibreOffice (a fresh
// private profile each time, as the programs do), then read as .xlsx.
bool ImportXlsThroughConverter() {
  workbook::TempFolder work;
  std::string converted;
  workbook::TableRows rows;
  return workbook::ConvertXlsToXlsx(g_xls, workbook::WorkbookTools{g_converter, &work}, converted).ok() &&
         workbook::ReadXlsxActiveSheet(converted, "bench.xls", 5, rows).ok() && rows.rows.size() == kXlsRows;
}

bool Export() { return WriteXlsxFromTemplate(kTemplate, "template", ExportRows(), g_folder.Path() + "/written.xlsx", "out").ok(); }

void BM_ImportXlsx100k(benchmark::State& state) {
  for (auto _ : state)
    if (!Import()) state.SkipWithError("read failed");
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ImportXlsx100k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnzipSheet100k(benchmark::State& state) {
  for (auto _ : state)
    if (!UnzipSheet()) state.SkipWithError("unzip failed");
}
BENCHMARK(BM_UnzipSheet100k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportXlsx100k(benchmark::State& state) {
  ExportRows();
  for (auto _ : state)
    if (!Export()) state.SkipWithError("write failed");
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ExportXlsx100k)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peak resident memory of a child that performs the operation once.
long PeakKiB(bool (*operation)()) {
  pid_t pid = fork();
  if (pid == 0) _exit(operation() ? 0 : 1);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  return usage.ru_maxrss;
}

// Median of three runs: wall clock and process CPU time (the fairer figure
// on a shared machine).
Timing Time(bool (*operation)()) {
  std::vector<Timing> runs;
  for (int i = 0; i < 3; ++i) {
    auto start = std::chrono::steady_clock::now();
    std::clock_t cpuStart = std::clock();
    operation();
    runs.push_back({std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                    static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC});
  }
  std::sort(runs.begin(), runs.end(), [](const Timing& a, const Timing& b) { return a.cpu < b.cpu; });
  return runs[1];
}

void PrintPair(const char* what, const char* baseline, Timing ours, Timing theirs, const char* goal) {
  std::printf("%-28s ours %.3f s wall %.3f s CPU | %-26s %.3f s wall %.3f s CPU | ours/baseline %.2fx CPU (%s)\n", what,
              ours.wall, ours.cpu, baseline, theirs.wall, theirs.cpu, theirs.cpu > 0 ? ours.cpu / theirs.cpu : 0.0, goal);
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  if (!g_folder.Create(error)) {
    std::fprintf(stderr, "bench_spreadsheet: %s\n", error.c_str());
    return 1;
  }
  g_book = g_folder.Path() + "/devices100k.xlsx";
  RunReference({"make", g_book, std::to_string(kRows)});

  g_converter = workbook::FindConverterProgram(workbook::kDefaultConverterProgram);
  if (!g_converter.empty()) {
    const std::string small = g_folder.Path() + "/devices300.xlsx";
    RunReference({"make", small, std::to_string(kXlsRows)});
    if (!workbook::ConvertWorkbook(g_converter, small, "devices300.xlsx", "xls", g_folder.Path(), g_xls).ok())
      g_xls.clear();
  }

  // Memory first, while this process is still small: each child inherits it.
  long idle = PeakKiB([] { return true; });
  long importPeak = PeakKiB(Import);
  long unzipPeak = PeakKiB(UnzipSheet);
  long exportPeak = PeakKiB(Export);
  long xlsPeak = g_xls.empty() ? 0 : PeakKiB(ImportXls);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  Timing import = Time(Import), unzip = Time(UnzipSheet), exported = Time(Export);
  Timing unzipCommand = UnzipCommand();
  std::string reference = RunReference({"read", g_book});
  Timing openpyxlRead;
  std::sscanf(reference.c_str(), "openpyxl_read_seconds %lf cpu %lf", &openpyxlRead.wall, &openpyxlRead.cpu);
  reference = RunReference({"write", g_folder.Path() + "/openpyxl.xlsx", std::to_string(kRows)});
  Timing openpyxlWrite;
  long openpyxlWritePeak = 0;
  std::sscanf(reference.c_str(), "openpyxl_write_seconds %lf cpu %lf peak_kib %ld", &openpyxlWrite.wall,
              &openpyxlWrite.cpu, &openpyxlWritePeak);

  std::printf("\n100,000 rows, median of 3:\n");
  PrintPair("import .xlsx", "unzip -p of the sheet", import, unzipCommand, "goal: within 1.5x");
  PrintPair("import .xlsx", "inflate of the sheet", import, unzip, "the floor of any reader");
  PrintPair("import .xlsx", "openpyxl read-only", import, openpyxlRead, "for reference");
  PrintPair("export from the template", "openpyxl write-only", exported, openpyxlWrite, "goal: 1/5 or less");
  std::printf("peak RSS: idle process %ld KiB | import %ld KiB, unzip of the sheet %ld KiB | export %ld KiB, "
              "openpyxl write-only %ld KiB (goal: import and export under 60 MB)\n",
              idle, importPeak, unzipPeak, exportPeak, openpyxlWritePeak);
  if (g_xls.empty()) {
    std::printf("open .xls: skipped (LibreOffice, which makes the workbook, is not installed)\n");
    return 0;
  }
  Timing xls = Time(ImportXls), xlsConverted = Time(ImportXlsThroughConverter);
  std::printf("\n300-row .xls (BIFF8, saved by LibreOffice), median of 3:\n");
  std::printf("%-28s ours %.2f ms wall %.2f ms CPU | %-26s %.3f s wall | %.0fx faster (goal: no office suite "
              "needed)\n",
              "open .xls natively", xls.wall * 1e3, xls.cpu * 1e3, "LibreOffice converter road", xlsConverted.wall,
              xls.wall > 0 ? xlsConverted.wall / xls.wall : 0.0);
  std::printf("peak RSS: open .xls natively %ld KiB\n", xlsPeak);
  return 0;
}
