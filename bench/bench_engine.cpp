// GenerateConfigTable on generated installations of 1,000, 10,000 and 30,000
// devices: CLIENT blocks of 500 devices (area, building and floor hosts, 8
// floors of 60 rooms), one segment each, half of them NETITEM segments with a
// reservation and half carved from a free range, plus SPECNAME and SPECSUFFIX
// entries. Reports the time of one run and the process's peak RSS after it.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tabrix/engine/diagnostics.h"
#include "tabrix/engine/engine_run.h"

namespace {

constexpr int kDevicesPerClient = 500;  // 2 + 2 + 8 * (2 + 60)

class DiscardDiagnostics : public tabrix::DiagnosticSink {
 public:
  void Write(std::string_view) override {}
};

std::string Dotted(unsigned a, unsigned b, unsigned c, unsigned d) {
  return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." +
         std::to_string(d);
}

std::string GenerateDocument(int devices) {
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
    std::snprintf(key, sizeof key, "2%02d01%02d001", i + 1, 1);
    doc += std::string("<") + key + ">门口机</" + key + ">";
  }
  doc += "</SPECSUFFIX>\r\n<TABRIX>\r\n"
         "<NETITEM><NETSTART>10.0.0.0</NETSTART><NETEND>10.4.0.0</NETEND><IPID>0</IPID>"
         "</NETITEM>\r\n";
  for (int i = 0; i < clients; i += 2) {
    // A /22 of its own for every second block.
    const unsigned third = static_cast<unsigned>(i) * 4;
    doc += "<NETITEM><NETSTART>" + Dotted(172, 16 + third / 256, third % 256, 0) +
           "</NETSTART><NETEND>" + Dotted(172, 16 + (third + 4) / 256, (third + 4) % 256, 0) +
           "</NETEND><IPID>" + std::to_string(i + 1) + "</IPID></NETITEM>\r\n"
           "<IPRESERVED><ADDR>" + Dotted(172, 16 + third / 256, third % 256, 9) +
           "</ADDR><IPID>" + std::to_string(i + 1) + "</IPID></IPRESERVED>\r\n";
  }
  for (int i = 0; i < clients; ++i) {
    const std::string area = std::to_string(i + 1);
    doc += "<CLIENT><IPID>" + std::to_string(i + 1) + "</IPID><AB>" + area + "</AB><AE>" + area +
           "</AE><BB>1</BB><BE>1</BE><FB>1</FB><FE>8</FE><RB>1</RB><RE>60</RE>"
           "<AREAHOST></AREAHOST><BUILDHOST></BUILDHOST><FLOORHOST></FLOORHOST></CLIENT>\r\n";
  }
  doc += "</TABRIX>\r\n";
  return doc;
}

// UTF-8 to UTF-16LE with a byte-order mark (the generated text is BMP only).
std::string Utf16Document(const std::string& utf8) {
  std::string out = "\xFF\xFE";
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

void BM_GenerateConfigTable(benchmark::State& state) {
  const int devices = static_cast<int>(state.range(0));
  const std::filesystem::path previous = std::filesystem::current_path();
  std::string folder = (std::filesystem::temp_directory_path() / "bench-engine-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) {
    state.SkipWithError("cannot make a scratch folder");
    return;
  }
  std::filesystem::current_path(folder);
  const std::string document = Utf16Document(GenerateDocument(devices));
  std::ofstream(std::string("test.xml"), std::ios::binary) << document;

  DiscardDiagnostics quiet;
  tabrix::DiagnosticSink* previousSink = tabrix::SetDiagnosticSink(&quiet);
  int result = 1;
  for (auto _ : state) result &= tabrix::GenerateConfigTable();
  tabrix::SetDiagnosticSink(previousSink);
  if (result != 1) state.SkipWithError("the run failed");

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["devices"] = devices;
  state.counters["document_KiB"] = static_cast<double>(document.size()) / 1024.0;
  state.counters["peak_RSS_KiB"] = static_cast<double>(usage.ru_maxrss);

  std::filesystem::current_path(previous);
  std::filesystem::remove_all(folder);
}

BENCHMARK(BM_GenerateConfigTable)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateConfigTable)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GenerateConfigTable)->Arg(30000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
