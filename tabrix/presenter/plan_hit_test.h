// Which device of an address plan picture lies under a point, and what
// hovering it shows: the plan window turns the mouse position into picture
// coordinates and asks here. A device is found by its address, not by the
// mark drawn: where a band draws several addresses a column (a density
// strip), the device nearest to the pointed address is the one meant.
//
// Holds pointers into the EngineResult given to Reset, which must outlive
// them (the window keeps the result it shows).
#pragma once

#include <string>
#include <vector>

#include "tabrix/engine/engine_result.h"
#include "tabrix/plan/plan_picture.h"

namespace tabrix {

class PlanHitTest {
 public:
  // Indexes `result`'s devices by segment and address for the look-ups.
  void Reset(const EngineResult& result);
  void Clear();

  // The device drawn within a few screen pixels (at `zoom`) of the picture
  // point (x, y), the nearest if several; with `withRow`, only devices that
  // are table rows count. nullptr when there is none.
  const PlannedDevice* DeviceAt(double x, double y, double zoom, bool withRow) const;
  // Its table row (0-based), or -1.
  int RowAt(double x, double y, double zoom) const;
  // What hovering (x, y) shows; empty away from devices.
  std::u16string ToolTipAt(double x, double y, double zoom) const;

 private:
  std::vector<PlanBar> m_bars;
  // Per segment index: its devices in address order.
  std::vector<std::vector<const PlannedDevice*>> m_devicesBySegment;
};

// The tool tip of one device: its name, number, address and table row.
std::u16string DeviceToolTip(const PlannedDevice& device);

}  // namespace tabrix
