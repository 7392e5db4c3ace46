// A picture of the address plan of one engine run: one band per segment and
// free block in address order, each at its own scale (so a /24 and a /16
// are both readable), devices as marks at their addresses coloured by
// device type, reserved addresses, gateway and unused room in their own
// colours, a fixed legend; on failure the cause in red, in one sentence,
// with the segments concerned outlined.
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

// One sentence on why the run failed ("" when it succeeded), for example
// "The segment 2 and the segment 5 overlap on 192.168.3.0-192.168.3.255
// (NETITEM 2)." Elements and rows are counted from 1 in the sentence.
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
