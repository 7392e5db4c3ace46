// GenerateConfigTable on generated installations, each beside its floor:
// `sha256sum test.xml tabrix.txt` run as a child process in the same run
// (coreutils' own SHA-256, reading both files from the page cache), which
// anyone can rerun by hand.
//
// Two shapes of document:
// - CLIENT-heavy: CLIENT blocks of 500 devices (area, building and floor
//   hosts, 8 floors of 60 rooms), one segment each, half of them NETITEM
//   segments with a reservation and half carved from a free range, plus
//   SPECNAME and SPECSUFFIX entries. A small document and a large dump.
// - As Tabrix writes it (tabrix/generate/document_writer): one NETITEM line
//   per segment (/20 networks of 4,000 devices, at most 255 of them) and one
//   MANUAL line per table row with its own name, a building host per
//   segment and a floor host per floor, NAMECHAIN TRUE last.
//
// Per shape and size it reports: the engine's time per run; the floor's
// time, measured right after in the same benchmark; their ratio; the two
// files' sizes; the engine's minor page faults per run; and the CPU time
// (median) and peak RSS of three runs in freshly forked children (wait4),
// taken before the benchmark loop grows the process: a fresh process pays
// for every page it touches, where runs in the loop reuse freed memory.
// The straightforward reference engine of the tests runs the CLIENT shape
// up to 30,000 devices for comparison.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tabrix/engine/diagnostics.h"
#include "tabrix/engine/engine_run.h"
#include "tabrix/plan/plan_picture.h"
#include "tests/tabrix/engine/reference/diagnostics.h"
#include "tests/tabrix/engine/reference/engine_run.h"

namespace {

constexpr int kDevicesPerClient = 500;  // 2 + 2 + 8 * (2 + 60)
constexpr int kRowsPerSegment = 4000;   // of a /20: 4096 - 32 - 1 room

class DiscardDiagnostics : public tabrix::DiagnosticSink {
 public:
  void Write(std::string_view) override {}
};

class DiscardReferenceDiagnostics : public tabrix_reference::DiagnosticSink {
 public:
  void Write(std::string_view) override {}
};

std::string Dotted(unsigned a, unsigned b, unsigned c, unsigned d) {
  return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." +
         std::to_string(d);
}

std::string Dotted(uint32_t value) {
  return Dotted(value >> 24, (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

std::string ClientDocument(int devices) {
  const int clients = devices / kDevicesPerClient;
  std::string doc = "<LEVELNAME><ROOM>号</ROOM><FLOOR>层</FLOOR><BUILD>栋</BUILD>"
                    "<AREA>区</AREA></LEVELNAME>"
                    "<SUFFIXNAME><ROOM>分机</ROOM><FLOOR>主机</FLOOR><BUILD>主机</BUILD>"
                    "<AREA>主机</AREA><COMMAND>管理员</COMMAND></SUFFIXNAME>"
                    "<NAMECHAIN>TRUE</NAMECHAIN>\r\n<SPECNAME>";
  char key[32];
  for (int i = 0; i < clients; i += 2) {
    std::snprintf(key, sizeof key, "A%02d", i + 1);
    doc += std::string("<") + key + ">园区" + std::to_string(i + 1) + "</" + key + ">";
  }
  doc += "<F08>顶层</F08></SPECNAME>\r\n<SPECSUFFIX>";
  for (int i = 0; i < clients; i += 3) {
    std::snprintf(key, sizeof key, "2%02d01%02d001", (i + 1) % 100, 1);
    doc += std::string("<") + key + ">门口机</" + key + ">";
  }
  // Free space for the blocks carved from it: 1,024 addresses each.
  const uint32_t freeEnd = 0x0A000000u + static_cast<uint32_t>(clients / 2 + 1) * 1024u;
  doc += "</SPECSUFFIX>\r\n<TABRIX>\r\n"
         "<NETITEM><NETSTART>10.0.0.0</NETSTART><NETEND>" + Dotted(freeEnd) +
         "</NETEND><IPID>0</IPID></NETITEM>\r\n";
  for (int i = 0; i < clients; i += 2) {
    // A /22 of its own for every second block.
    const uint32_t start = 0xAC100000u + static_cast<uint32_t>(i) * 1024u;
    doc += "<NETITEM><NETSTART>" + Dotted(start) + "</NETSTART><NETEND>" +
           Dotted(start + 1024) + "</NETEND><IPID>" + std::to_string(i + 1) +
           "</IPID></NETITEM>\r\n<IPRESERVED><ADDR>" + Dotted(start + 9) + "</ADDR><IPID>" +
           std::to_string(i + 1) + "</IPID></IPRESERVED>\r\n";
  }
  for (int i = 0; i < clients; ++i) {
    const std::string area = std::to_string(i % 250 + 1);
    const std::string building = std::to_string(i / 250 + 1);
    doc += "<CLIENT><IPID>" + std::to_string(i + 1) + "</IPID><AB>" + area + "</AB><AE>" + area +
           "</AE><BB>" + building + "</BB><BE>" + building +
           "</BE><FB>1</FB><FE>8</FE><RB>1</RB><RE>60</RE>"
           "<AREAHOST></AREAHOST><BUILDHOST></BUILDHOST><FLOORHOST></FLOORHOST></CLIENT>\r\n";
  }
  doc += "</TABRIX>\r\n";
  return doc;
}

// One segment per building of 4,000 rows: the building host, then per floor
// its host and 99 rooms (about 40 floors).
std::string ManualDocument(int devices) {
  const int segments = (devices + kRowsPerSegment - 1) / kRowsPerSegment;
  std::string doc = "<TABRIX>";
  for (int s = 0; s < segments; ++s) {
    const uint32_t start = 0x0A000000u + static_cast<uint32_t>(s) * 4096u;
    doc += "<NETITEM><NETSTART>" + Dotted(start) + "</NETSTART><NETEND>" + Dotted(start + 4096) +
           "</NETEND><NETGW>" + Dotted(start + 1) + "</NETGW><IPID>" + std::to_string(s + 1) +
           "</IPID></NETITEM>\r\n";
  }
  char code[48];  // wide enough for any int, as -Wformat-truncation asks
  auto row = [&](int segment, uint32_t offset, const std::string& name) {
    const uint32_t address = 0x0A000000u + static_cast<uint32_t>(segment) * 4096u + offset;
    doc += std::string("<MANUAL><TERMCODE>") + code + "</TERMCODE><IPID>" +
           std::to_string(segment + 1) + "</IPID><IPADDR>" + Dotted(address) +
           "</IPADDR><NAME>" + name + "</NAME></MANUAL>\r\n";
  };
  int made = 0;
  for (int s = 0; s < segments; ++s) {
    const int area = s / 99 + 1;
    const int building = s % 99 + 1;
    const int rows = std::min(kRowsPerSegment, devices - made);
    uint32_t offset = 2;  // after the gateway; first and last of every 256 stay free
    auto next = [&] {
      if (offset % 256 == 255) offset += 2;
      return offset++;
    };
    std::snprintf(code, sizeof code, "3%02d%02d01001", area, building);
    row(s, next(), std::to_string(building) + "号楼");
    int done = 1;
    for (int floor = 1; done < rows; ++floor) {
      std::snprintf(code, sizeof code, "2%02d%02d%02d001", area, building, floor);
      row(s, next(), "");
      ++done;
      for (int room = 1; room <= 99 && done < rows; ++room, ++done) {
        std::snprintf(code, sizeof code, "1%02d%02d%02d%03d", area, building, floor, room);
        row(s, next(), std::to_string(floor) + "0" + std::to_string(room % 10) + "室");
      }
    }
    made += rows;
  }
  doc += "<NAMECHAIN>TRUE</NAMECHAIN></TABRIX>";
  return doc;
}

// UTF-8 to UTF-16LE with a byte-order mark (the generated text is BMP only).
std::string Utf16Document(const std::string& utf8) {
  std::string out = "\xFF\xFE";
  out.reserve(2 * utf8.size() + 2);
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    unsigned code = c;
    size_t len = 1;
    if (c >= 0xE0) {
      code = ((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
      len = 3;
    } else if (c >= 0xC0) {
      code = ((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
      len = 2;
    }
    out.push_back(static_cast<char>(code & 0xFF));
    out.push_back(static_cast<char>(code >> 8));
    i += len;
  }
  return out;
}

// A scratch folder holding test.xml, entered for the benchmark's lifetime.
class Workspace {
 public:
  explicit Workspace(const std::string& utf8) {
    m_previous = std::filesystem::current_path();
    std::string folder = (std::filesystem::temp_directory_path() / "bench-engine-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) return;
    m_folder = folder;
    std::filesystem::current_path(m_folder);
    const std::string document = Utf16Document(utf8);
    std::ofstream("test.xml", std::ios::binary) << document;
    m_documentBytes = document.size();
  }
  ~Workspace() {
    if (m_folder.empty()) return;
    std::filesystem::current_path(m_previous);
    std::filesystem::remove_all(m_folder);
  }
  bool ok() const { return !m_folder.empty(); }
  size_t documentBytes() const { return m_documentBytes; }

 private:
  std::filesystem::path m_previous;
  std::string m_folder;
  size_t m_documentBytes = 0;
};

double Seconds(const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; }

// User plus system CPU seconds of this process or of its waited-for children.
double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

struct Times {
  double wall = 0;
  double cpu = 0;
};

// Minor page faults of this process so far: every page of fresh memory a
// run touches costs one, which on this virtual machine weighs more than
// the instructions that fill it.
long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

Times Median(std::vector<Times> times) {
  Times median;
  std::sort(times.begin(), times.end(), [](const Times& a, const Times& b) { return a.wall < b.wall; });
  median.wall = times[times.size() / 2].wall;
  std::sort(times.begin(), times.end(), [](const Times& a, const Times& b) { return a.cpu < b.cpu; });
  median.cpu = times[times.size() / 2].cpu;
  return median;
}

struct ForkedRun {
  long peakKib = -1;  // -1: the run failed
  double cpu = 0;     // user + system seconds
};

// One engine run in a forked child, as a fresh process would run it: every
// page it uses is new to it (runs in the benchmark loop reuse the memory
// that earlier runs freed). The parent first drops the tables an earlier
// run kept and gives freed memory back, as the child's peak counts the
// pages it shares with the parent.
ForkedRun OneForkedRun() {
  tabrix::RestoreEngineDefaults();
  malloc_trim(0);
  const pid_t child = fork();
  if (child == 0) {
    DiscardDiagnostics quiet;
    tabrix::SetDiagnosticSink(&quiet);
    _exit(tabrix::GenerateConfigTable() == 1 ? 0 : 1);
  }
  if (child < 0) return {};
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return {};
  }
  return {usage.ru_maxrss, Seconds(usage.ru_utime) + Seconds(usage.ru_stime)};
}

// One `sha256sum test.xml tabrix.txt`, through the shell: wall time and the
// children's CPU time.
Times FloorOnce() {
  const double cpu = CpuSeconds(RUSAGE_CHILDREN);
  const auto begin = std::chrono::steady_clock::now();
  if (std::system("sha256sum test.xml tabrix.txt > /dev/null") != 0) return {-1, -1};
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(),
          CpuSeconds(RUSAGE_CHILDREN) - cpu};
}

long FileBytes(const char* path) {
  struct stat info {};
  return stat(path, &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

template <typename MakeDocument>
void RunFastEngine(benchmark::State& state, MakeDocument makeDocument) {
  const int devices = static_cast<int>(state.range(0));
  Workspace workspace(makeDocument(devices));
  if (!workspace.ok()) {
    state.SkipWithError("cannot make a scratch folder");
    return;
  }
  // Three runs in fresh children, before the loop grows this process.
  std::vector<ForkedRun> forked;
  for (int i = 0; i < 3; ++i) forked.push_back(OneForkedRun());
  long peak = 0;
  std::vector<double> forkedCpu;
  for (const ForkedRun& run : forked) {
    peak = run.peakKib < 0 || peak < 0 ? -1 : std::max(peak, run.peakKib);
    forkedCpu.push_back(run.cpu);
  }
  std::sort(forkedCpu.begin(), forkedCpu.end());
  DiscardDiagnostics quiet;
  auto* previousSink = tabrix::SetDiagnosticSink(&quiet);
  // Engine runs and floor runs take turns, so both meet the same load.
  int result = 1;
  std::vector<Times> engineTimes;
  std::vector<Times> floorTimes;
  std::vector<long> faults;
  for (auto _ : state) {
    const long faultsBefore = MinorFaults();
    const double cpu = CpuSeconds(RUSAGE_SELF);
    const auto begin = std::chrono::steady_clock::now();
    result &= tabrix::GenerateConfigTable();
    engineTimes.push_back(
        {std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(),
         CpuSeconds(RUSAGE_SELF) - cpu});
    faults.push_back(MinorFaults() - faultsBefore);
    state.PauseTiming();
    floorTimes.push_back(FloorOnce());
    state.ResumeTiming();
  }
  tabrix::SetDiagnosticSink(previousSink);
  if (result != 1 || peak < 0 || floorTimes.front().wall < 0) {
    state.SkipWithError("the run failed");
    return;
  }
  const Times engine = Median(engineTimes);
  const Times floor = Median(floorTimes);
  const double files = static_cast<double>(workspace.documentBytes() + FileBytes("tabrix.txt"));
  state.counters["devices"] = devices;
  state.counters["test_xml_MB"] = static_cast<double>(workspace.documentBytes()) / 1e6;
  state.counters["tabrix_txt_MB"] = static_cast<double>(FileBytes("tabrix.txt")) / 1e6;
  state.counters["engine_wall_ms"] = engine.wall * 1e3;
  state.counters["engine_cpu_ms"] = engine.cpu * 1e3;
  state.counters["sha256sum_wall_ms"] = floor.wall * 1e3;
  state.counters["sha256sum_cpu_ms"] = floor.cpu * 1e3;
  state.counters["x_floor_wall"] = engine.wall / floor.wall;
  state.counters["x_floor_cpu"] = engine.cpu / floor.cpu;
  state.counters["fresh_engine_cpu_ms"] = forkedCpu[1] * 1e3;
  state.counters["x_floor_cpu_fresh"] = forkedCpu[1] / floor.cpu;
  std::sort(faults.begin(), faults.end());
  state.counters["engine_page_faults"] = static_cast<double>(faults[faults.size() / 2]);
  state.counters["peak_RSS_MB"] = peak * 1024.0 / 1e6;
  state.counters["peak_budget_MB"] = (2 * files + 20e6) / 1e6;
}

void BM_ClientShape(benchmark::State& state) { RunFastEngine(state, ClientDocument); }
void BM_TabrixShape(benchmark::State& state) { RunFastEngine(state, ManualDocument); }

// The plan picture of a run: SVG and HTML of the Tabrix shape, beside the
// engine run that made the result.
void BM_PlanPicture(benchmark::State& state) {
  Workspace workspace(ManualDocument(static_cast<int>(state.range(0))));
  DiscardDiagnostics quiet;
  auto* previousSink = tabrix::SetDiagnosticSink(&quiet);
  tabrix::EngineResult result;
  const auto begin = std::chrono::steady_clock::now();
  const int outcome = tabrix::RunEngine(result);
  const double engine = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  tabrix::SetDiagnosticSink(previousSink);
  if (outcome != 1) {
    state.SkipWithError("the run failed");
    return;
  }
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string svg = tabrix::PlanSvg(result);
    const std::string html = tabrix::PlanHtml(result);
    bytes = svg.size() + html.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["devices"] = static_cast<double>(state.range(0));
  state.counters["engine_run_ms"] = engine * 1e3;
  state.counters["svg_html_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_ReferenceClientShape(benchmark::State& state) {
  Workspace workspace(ClientDocument(static_cast<int>(state.range(0))));
  DiscardReferenceDiagnostics quiet;
  auto* previousSink = tabrix_reference::SetDiagnosticSink(&quiet);
  int result = 1;
  for (auto _ : state) result &= tabrix_reference::GenerateConfigTable();
  tabrix_reference::SetDiagnosticSink(previousSink);
  if (result != 1) state.SkipWithError("the run failed");
  state.counters["devices"] = static_cast<double>(state.range(0));
}

BENCHMARK(BM_ClientShape)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_ClientShape)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TabrixShape)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_TabrixShape)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlanPicture)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReferenceClientShape)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceClientShape)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReferenceClientShape)->Arg(30000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
