// A picture of the address plan of one engine run: one band per segment and
// free block in address order, each at its own scale (so a /24 and a /16
// are both readable), devices as marks at their addresses coloured by
// device type, reserved addresses, gateway and unused room in their own
// colours, a fixed legend, all words in Chinese like the windows'; on
// failure the cause in red, in one sentence, with the segments concerned
// outlined.
//
// Where a segment holds more devices than its band has columns, a column
// stands for several addresses and takes the colour of the type most of
// them have: devices become a density strip. Output is deterministic: the
// same result gives the same bytes. Every text from the document is
// escaped; the page runs only its own fixed script.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tabrix/engine/engine_result.h"

namespace tabrix {

// One sentence on why the run failed, in Chinese ("" when it succeeded),
// naming the table rows behind it: for example "网段 2 与网段 5 在
// 192.168.3.0–192.168.3.255 重叠（第 4、9 行）。". MANUAL entries are named as
// the table rows they are in a document Tabrix wrote.
std::string FailureSentence(const EngineFailure& failure);

// The plan as a standalone SVG document (UTF-8).
std::string PlanSvg(const EngineResult& result);

// Where PlanSvg draws a segment's addresses, in picture coordinates, so that
// a viewer can turn a point of the picture back into an address: address
// start + size * (x - left) / width.
struct PlanBar {
  int segment = -1;  // index into EngineResult::segments
  uint32_t start = 0;
  uint64_t size = 1;
  double left = 0, top = 0, width = 0, height = 0;
};
// One bar per numbered segment, in the order drawn.
std::vector<PlanBar> PlanBars(const EngineResult& result);

// One self-contained HTML page: the same SVG, a device table and a search
// box over it.
std::string PlanHtml(const EngineResult& result);

// `text` with &, <, >, " and ' written as character references.
std::string EscapeMarkup(const std::string& text);

}  // namespace tabrix
