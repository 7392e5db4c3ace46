/*
 * Draws an engine result as an SVG picture and wraps that picture in an HTML page with a
 * searchable device table. Segments and free blocks are merged into bands sorted by address, one
 * below the other, and each segment's address range is scaled onto a bar of fixed width, whose
 * columns are coloured by what lies in them. A failure adds a sentence above the legend and a red
 * outline around the segments concerned. PlanBars repeats the layout without drawing, so that a
 * position on the picture can be turned back into a segment; both must use the same constants and
 * band order.
 */
#include "tabrix/plan/plan_picture.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "common/platform/inet_address.h"
#include "tabrix/table/text_codec.h"

namespace tabrix {
namespace {

constexpr int kWidth = 1000;
constexpr int kLabelWidth = 290;
constexpr int kBarWidth = 680;  // columns of a band
// Labels take 290, a gap 10 and the bar 680, which leaves a right margin of 20 within the width of
// 1000.
constexpr int kBarLeft = kLabelWidth + 10;
constexpr int kBandHeight = 34;
constexpr int kBarHeight = 18;
constexpr int kTop = 70;

// Colours by device type 1..6, then the plan's own marks.
constexpr const char* kTypeColours[7] = {"#888888", "#3b7dd8", "#2a9d8f", "#8e5bd6",
                                         "#e07b39", "#d4a017", "#c2185b"};
constexpr const char* kTypeNames[7] = {"其他", "分机", "层主机", "栋主机", "区主机", "管理员", "管理中心"};
constexpr const char* kReservedColour = "#444444";
constexpr const char* kGatewayColour = "#000000";
constexpr const char* kFreeColour = "#cfead2";
constexpr const char* kUnusedColour = "#eeeeee";
constexpr const char* kFaultColour = "#d00000";

std::string Dotted(uint32_t address) { return common::FormatDottedAddress(address); }

std::string Range(uint32_t first, uint32_t last) { return Dotted(first) + "–" + Dotted(last); }

std::string CodeText(const DeviceCode& code) {
  char text[24];
  // Fixed widths with leading zeros restore the 10 digits: type 1, area 2, building 3, floor 4,
  // room 5 give 1020304005.
  std::snprintf(text, sizeof text, "%u%02u%02u%02u%03u", code.type, code.area, code.building,
                code.floor, code.room);
  return text;
}

std::string Number(long long value) { return std::to_string(value); }

// Types outside 1 to 6 share entry 0, which keeps the result a valid index into the tables of
// seven.
int TypeIndex(uint8_t type) { return type >= 1 && type <= 6 ? type : 0; }

// Characters of a UTF-8 text, for laying out the legend.
int TextWidth(const char* utf8) {
  int width = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted, so 网关, six bytes long,
  // has width 2.
  for (const char* c = utf8; *c != 0; ++c) width += (static_cast<unsigned char>(*c) & 0xC0) != 0x80;
  return width;
}

// The segment numbers a failure is about, to outline their bands.
std::vector<int32_t> FaultySegments(const EngineFailure& failure) {
  switch (failure.kind) {
    case EngineFailureKind::kSegmentsOverlap:
      // One of the two may be 0, the free space; free bands are drawn before the outline is
      // considered, so they get none.
      return {failure.segment, failure.otherSegment};
    case EngineFailureKind::kReservationOutside:
    case EngineFailureKind::kManualOutsideSegment:
    case EngineFailureKind::kManualAddressTaken:
    case EngineFailureKind::kGroupNoRoom:
    case EngineFailureKind::kNoHostOffsetLeft:
      return {failure.segment};
    default:
      return {};
  }
}

// A MANUAL entry by its table row (entry i of a document Tabrix wrote is
// row i + 1).
std::string Entry(const EngineFailure& failure) { return "第 " + Number(failure.element + 1) + " 行"; }

std::string SegmentName(int32_t number) {
  return number == 0 ? std::string("空闲地址") : "网段 " + Number(number);
}

// "（第 1–3、7 行）" of the rows behind a failure, runs joined and cut after
// a few; "" without rows.
std::string RowsOf(const std::vector<int>& manuals) {
  constexpr size_t kRuns = 6;
  if (manuals.empty()) return "";
  // Expects 0-based rows in ascending order, as a run is found by each row being one more than the
  // last.
  std::string text = "（第 ";
  size_t runs = 0;
  for (size_t i = 0; i < manuals.size();) {
    size_t j = i;
    while (j + 1 < manuals.size() && manuals[j + 1] == manuals[j] + 1) ++j;
    // A seventh run ends the list with the total of rows, not of runs: rows 1, 3, 5, 7, 9, 11 and
    // 13 read "（第 1、3、5、7、9、11 等共 7 行）".
    if (runs == kRuns) {
      text += " 等共 " + Number(manuals.size());
      break;
    }
    if (runs > 0) text += "、";
    text += Number(manuals[i] + 1);
    if (j > i) text += "–" + Number(manuals[j] + 1);
    ++runs;
    i = j + 1;
  }
  return text + " 行）";
}

}  // namespace

std::string EscapeMarkup(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Each character is looked at once, so the & of an inserted entity is not escaped again. All
    // five are ASCII and cannot occur inside a multi-byte UTF-8 character, which makes working
    // byte by byte correct.
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string FailureSentence(const EngineFailure& f) {
  // The sentence is plain text and may hold a path or a system reason as it stands, so whoever
  // puts it into markup must escape it, as PlanSvg does.
  const std::string rows = RowsOf(f.manuals);
  switch (f.kind) {
    case EngineFailureKind::kNone:
      // PlanSvg leaves out the cause line when the sentence is empty.
      return "";
    case EngineFailureKind::kDocumentUnreadable:
      return "读不到配置表 " + f.path + "。";
    case EngineFailureKind::kDocumentNotAFile:
      return "配置表 " + f.path + " 不是普通文件（not a file）。";
    case EngineFailureKind::kNoRootElement:
      return "配置表 " + f.path + " 中没有 TABRIX 元素：文件是空的、被截断了，或不是 UTF-16LE 文本。";
    case EngineFailureKind::kSegmentEndBelowStart:
      // `element` counts from 0 and is shown from 1.
      return "第 " + Number(f.element + 1) + " 个网段（网段 " + Number(f.segment) + "）的结束地址 " +
             Dotted(f.rangeLast) + " 小于起始地址 " + Dotted(f.rangeFirst) + rows + "。";
    case EngineFailureKind::kSegmentsOverlap:
      return SegmentName(f.segment) + " 与" + SegmentName(f.otherSegment) + " 在 " +
             Range(f.rangeFirst, f.rangeLast) + " 重叠" + rows + "。";
    case EngineFailureKind::kReservationNoSegment:
      return "第 " + Number(f.element + 1) + " 个保留地址 " + Dotted(f.rangeFirst) + " 指定的网段 " +
             Number(f.segment) + " 不存在。";
    case EngineFailureKind::kReservationInFreeSpace:
      return "第 " + Number(f.element + 1) + " 个保留地址 " + Dotted(f.rangeFirst) +
             " 指定了网段 0，那是空闲地址。";
    case EngineFailureKind::kReservationOutside:
      return "第 " + Number(f.element + 1) + " 个保留地址 " + Dotted(f.rangeFirst) + " 不在网段 " +
             Number(f.segment) + " 中。";
    case EngineFailureKind::kManualNoSegment:
      return Entry(f) + "：网段 " + Number(f.segment) + " 不存在。";
    case EngineFailureKind::kManualOutsideSegment:
      return Entry(f) + "：IP " + Dotted(f.rangeFirst) + " 不在网段 " + Number(f.segment) + " 中。";
    case EngineFailureKind::kManualAddressTaken:
      return Entry(f) + "：IP " + Dotted(f.rangeFirst) + " 在网段 " + Number(f.segment) + " 中已被使用" +
             rows + "。";
    case EngineFailureKind::kManualBadTermCode:
      return Entry(f) + "：编号不是 10 位。";
    case EngineFailureKind::kGroupNoRoom:
      return "网段 " + Number(f.segment) + " 只有 " + Number(f.capacity) + " 个地址，它的 " +
             Number(f.devices) + " 台设备需要 " + Number(f.needed) + " 个" + rows + "。";
    case EngineFailureKind::kGroupNoFreeBlock:
      return "空闲地址中没有足够大的一块，放不下网段 " + Number(f.segment) + " 的 " +
             Number(f.devices) + " 台设备。";
    case EngineFailureKind::kNoHostOffsetLeft:
      return "网段 " + Number(f.segment) + " 的地址已分完，它的 " + Number(f.devices) +
             " 台设备有的分不到地址" + rows + "。";
    case EngineFailureKind::kTooManyDevices:
      return "配置表生成的设备超过 " + Number(f.devices) + " 台。";
    case EngineFailureKind::kOutOfMemory:
      return "生成地址规划所需的内存超出了可用内存。";
    case EngineFailureKind::kDumpNotWritten:
      return "写不了 tabrix.txt：" + f.reason + "。";
  }
  return "";
}

namespace {

struct Band {
  uint32_t start;
  uint32_t size;
  // Points into result.segments, so a band is valid only while that vector lives unchanged; its
  // index is recovered by subtracting the vector's start.
  const PlannedSegment* segment;  // nullptr: a free block
};

// Numbered segments and free blocks together, in address order, one band
// each from kTop down.
std::vector<Band> BandsOf(const EngineResult& result) {
  std::vector<Band> bands;
  for (const PlannedSegment& s : result.segments) bands.push_back({s.start, s.size, &s});
  for (const FreeBlock& b : result.freeBlocks) bands.push_back({b.start, b.size, nullptr});
  // Bands with the same start keep the order in which they were added, segments before free
  // blocks, so both callers lay them out alike.
  std::stable_sort(bands.begin(), bands.end(),
                   [](const Band& a, const Band& b) { return a.start < b.start; });
  return bands;
}

}  // namespace

std::vector<PlanBar> PlanBars(const EngineResult& result) {
  std::vector<PlanBar> bars;
  int y = kTop;
  for (const Band& band : BandsOf(result)) {
    if (band.segment != nullptr) {
      PlanBar bar;
      bar.segment = static_cast<int>(band.segment - result.segments.data());
      bar.start = band.start;
      // An empty segment counts as one address, here and in PlanSvg, so that scaling never divides
      // by zero.
      bar.size = std::max<uint64_t>(band.size, 1);
      bar.left = kBarLeft;
      // The bar sits 4 below the top of its band, the same offset PlanSvg draws with.
      bar.top = y + 4;
      bar.width = kBarWidth;
      bar.height = kBarHeight;
      bars.push_back(bar);
    }
    // Free blocks give no bar but still take up a band, so the step belongs outside the condition.
    y += kBandHeight;
  }
  return bars;
}

std::string PlanSvg(const EngineResult& result) {
  const std::vector<Band> bands = BandsOf(result);

  // Devices by segment index.
  std::vector<std::vector<const PlannedDevice*>> devicesOf(result.segments.size());
  for (const PlannedGroup& group : result.groups) {
    // Groups without a valid segment index are left out of the picture; the table in PlanHtml
    // still lists their devices.
    if (group.segment < 0 || group.segment >= static_cast<int>(devicesOf.size())) continue;
    for (const PlannedDevice& device : group.devices) devicesOf[group.segment].push_back(&device);
  }
  const std::vector<int32_t> faulty = FaultySegments(result.failure);
  const std::string sentence = FailureSentence(result.failure);

  // Three bands give 70 + 3 * 34 + 60 = 232.
  const int height = kTop + static_cast<int>(bands.size()) * kBandHeight + 60;
  std::string svg;
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(kWidth) + "\" height=\"" +
         Number(height) + "\" viewBox=\"0 0 " + Number(kWidth) + " " + Number(height) +
         "\" font-family=\"sans-serif\" font-size=\"11\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  svg += std::string("<text x=\"10\" y=\"20\" font-size=\"15\">地址规划：") +
         (result.succeeded ? "已生成" : "生成失败") + "，" + Number(result.segments.size()) +
         " 个网段，" + Number(result.freeBlocks.size()) + " 个空闲地址块</text>\n";
  if (!sentence.empty()) {
    svg += "<text x=\"10\" y=\"42\" font-size=\"13\" fill=\"" + std::string(kFaultColour) +
           "\" id=\"cause\">" + EscapeMarkup(sentence) + "</text>\n";
  }
  // Legend.
  int legendX = 10;
  const int legendY = kTop - 12;
  auto legend = [&](const char* colour, const char* name) {
    svg += "<rect x=\"" + Number(legendX) + "\" y=\"" + Number(legendY - 9) +
           "\" width=\"10\" height=\"10\" fill=\"" + colour + "\"/><text x=\"" +
           Number(legendX + 14) + "\" y=\"" + Number(legendY) + "\">" + name + "</text>\n";
    // 14 for the swatch and its gap, 12 per character, 12 before the next entry: 分机 moves on by 14
    // + 24 + 12 = 50.
    legendX += 14 + 12 * TextWidth(name) + 12;
  };
  // Entry 0, the grey for other types, has no place in the legend.
  for (int t = 1; t <= 6; ++t) legend(kTypeColours[t], kTypeNames[t]);
  legend(kReservedColour, "保留地址");
  legend(kGatewayColour, "网关");
  legend(kFreeColour, "空闲地址块");
  legend(kUnusedColour, "未使用");

  int y = kTop;
  for (const Band& band : bands) {
    const PlannedSegment* s = band.segment;
    const uint64_t size = std::max<uint64_t>(band.size, 1);
    // A column never stands for less than one address. 256 addresses give 256 columns of about
    // 2.66 each; 65536 give 680 columns of width 1, each covering about 96 addresses.
    const int columns = static_cast<int>(std::min<uint64_t>(size, kBarWidth));
    const double columnWidth = static_cast<double>(kBarWidth) / columns;
    auto columnOf = [&](uint32_t address) {
      // The offset must be below `size`, or the column falls outside the bar; callers test that
      // first. The product needs 64 bits: offset 1000 of 65536 gives 680000 / 65536, column 10.
      return static_cast<int>((uint64_t{address - band.start}) * columns / size);
    };
    char geometry[96];
    std::snprintf(geometry, sizeof geometry, "x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"", kBarLeft,
                  y + 4, kBarWidth, kBarHeight);
    const uint32_t last = band.start + static_cast<uint32_t>(size - 1);
    if (s == nullptr) {
      svg += "<g class=\"free\"><rect " + std::string(geometry) + " fill=\"" + kFreeColour +
             "\"/><text x=\"10\" y=\"" + Number(y + 17) + "\">空闲 " + Range(band.start, last) +
             "</text></g>\n";
      y += kBandHeight;
      continue;
    }
    const size_t index = static_cast<size_t>(s - result.segments.data());
    const auto& devices = devicesOf[index];
    const bool fault = std::find(faulty.begin(), faulty.end(), s->number) != faulty.end();
    svg += "<g class=\"segment\" id=\"segment-" + Number(s->number) + "\">";
    svg += "<text x=\"10\" y=\"" + Number(y + 12) + "\">网段 " + Number(s->number) + "  " +
           Range(band.start, last) + "</text>";
    svg += "<text x=\"10\" y=\"" + Number(y + 26) + "\" fill=\"#555555\">mask " + Dotted(s->mask) +
           "  网关 " + Dotted(s->gateway) + "  " + Number(devices.size()) + " 台设备</text>";
    svg += "<rect " + std::string(geometry) + " fill=\"" + kUnusedColour + "\"" +
           (fault ? std::string(" stroke=\"") + kFaultColour + "\" stroke-width=\"3\"" : "") +
           "/>";
    // Per column: the device count by type; reserved and gateway columns.
    std::vector<std::array<uint32_t, 7>> counts(columns, std::array<uint32_t, 7>{});
    std::vector<char> mark(columns, 0);  // 'r' reserved, 'g' gateway
    // The lowest table row in each column, so that a viewer can go from a
    // mark back to its row ("d<row index from 0>").
    std::vector<int> row(columns, -1);
    for (const PlannedDevice* d : devices) {
      if (d->address - band.start >= size) continue;
      const int c = columnOf(d->address);
      ++counts[c][TypeIndex(d->code.type)];
      // A negative `manual` means the device has no table row, so it counts for the colour but not
      // for the link.
      if (d->manual >= 0 && (row[c] < 0 || d->manual < row[c])) row[c] = d->manual;
    }
    for (uint32_t address : s->reserved) {
      if (address - band.start < size) mark[columnOf(address)] = 'r';
    }
    // Set after the reserved addresses, so the gateway wins in a column they share.
    if (s->gateway - band.start < size) mark[columnOf(s->gateway)] = 'g';
    for (int c = 0; c < columns; ++c) {
      const char* colour = nullptr;
      std::string title;
      // A mark hides the devices of its column: it gets no device count and no row id, even where
      // devices share the column.
      if (mark[c] != 0) {
        colour = mark[c] == 'g' ? kGatewayColour : kReservedColour;
      } else {
        int best = -1;
        uint32_t total = 0;
        for (int t = 0; t < 7; ++t) {
          total += counts[c][t];
          // The most frequent type gives the colour. On a tie the lower index stays, since a later
          // type must be strictly greater.
          if (counts[c][t] > 0 && (best < 0 || counts[c][t] > counts[c][best])) best = t;
        }
        // Nothing in this column, so the grey background of the bar shows through.
        if (best < 0) continue;
        colour = kTypeColours[best];
        title = Number(total) + " 台设备";
      }
      char rect[128];
      std::snprintf(rect, sizeof rect, "<rect x=\"%.2f\" y=\"%d\" width=\"%.2f\" height=\"%d\" fill=\"%s\">",
                    kBarLeft + c * columnWidth, y + 4, std::max(columnWidth, 1.0), kBarHeight, colour);
      svg += rect;
      if (mark[c] == 0 && row[c] >= 0) {
        // The tag ends in '>', so inserting one place before the end puts the id inside it. The
        // ids start from 0: table row 1 becomes d0.
        svg.insert(svg.size() - 1, " id=\"d" + Number(row[c]) + "\"");
      }
      if (!title.empty()) svg += "<title>" + title + "</title>";
      svg += "</rect>";
    }
    svg += "</g>\n";
    y += kBandHeight;
  }
  svg += "</svg>\n";
  return svg;
}

std::string PlanHtml(const EngineResult& result) {
  std::string html =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>地址规划</title>\n"
      "<style>body{font-family:sans-serif}table{border-collapse:collapse}"
      "td,th{border:1px solid #ccc;padding:2px 6px}tr.hidden{display:none}</style>\n"
      "</head><body>\n";
  html += PlanSvg(result);
  // The script below finds the box and the table by these two ids. It starts at row 1, so the
  // heading row is never hidden.
  html += "<p><input id=\"search\" type=\"search\" placeholder=\"搜索名称、编号、地址\"></p>\n"
          "<table id=\"devices\"><tr><th>网段</th><th>地址</th><th>编号</th>"
          "<th>名称</th><th>行</th></tr>\n";
  for (const PlannedGroup& group : result.groups) {
    for (const PlannedDevice& device : group.devices) {
      // The name is the only free text in a row and is escaped; the other cells are built from
      // numbers. The last cell stays empty for a device without a table row.
      html += "<tr><td>" + Number(group.number) + "</td><td>" + Dotted(device.address) +
              "</td><td>" + CodeText(device.code) + "</td><td>" +
              EscapeMarkup(ToUtf8(device.name)) + "</td><td>" +
              (device.manual >= 0 ? Number(device.manual + 1) : std::string()) + "</td></tr>\n";
    }
  }
  // The page's only script, fixed: it filters rows by their text.
  html += "</table>\n<script>\n"
          "document.getElementById('search').addEventListener('input', function () {\n"
          "  var q = this.value.toLowerCase();\n"
          "  var rows = document.querySelectorAll('#devices tr');\n"
          "  for (var i = 1; i < rows.length; ++i)\n"
          "    rows[i].className = rows[i].textContent.toLowerCase().indexOf(q) < 0 ? 'hidden' : '';\n"
          "});\n</script>\n</body></html>\n";
  return html;
}

}  // namespace tabrix
