// The 地址规划图 window on Windows: the address plan of the last
// 生成配置表 drawn with GDI from the engine's result, the same plan data and
// the same bands (tabrix/plan's PlanBars) the Qt window's picture shows.
// The header line names the run shown and turns into an out-of-date warning
// once the table changes; hovering a device shows its name, number and row
// in the line under the picture; a click chooses the device's table row;
// 导出… writes the picture as PNG (GDI+, Windows' own) or the SVG.
// A top-level window owned by the main window. Window thread only.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "tabrix/engine/engine_result.h"
#include "tabrix/presenter/plan_hit_test.h"
#include "tabrix/spreadsheet/file_picker.h"

namespace tabrix::win32 {

inline constexpr char16_t kPlanWindowTitle[] = u"地址规划图";
inline constexpr int kIdPlanHover = 3004;  // static: what the pointer is over

class PlanWindow {
 public:
  PlanWindow(HWND owner, FilePicker& picker, std::function<void(int row)> rowChosen);
  ~PlanWindow();
  PlanWindow(const PlanWindow&) = delete;
  PlanWindow& operator=(const PlanWindow&) = delete;

  HWND Handle() const { return m_window; }
  void Show();
  // After a generate that ran the engine: shows its result as made now from
  // `tableFile` (empty: not saved yet).
  void GenerateFinished(const EngineResult& result, const std::u16string& tableFile);
  void MarkOutOfDate();
  bool IsDialogMessageFor(MSG& message);

  // The picture at zoom 1 into a PNG file; false with `error`.
  bool ExportPng(const std::u16string& file, std::u16string& error) const;

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK CanvasProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void Layout();
  void UpdateHeader();
  void Paint(HDC dc, double zoom) const;
  double Zoom() const;
  void OnExport();

  HWND m_owner;
  FilePicker& m_picker;
  std::function<void(int)> m_rowChosen;
  HWND m_window = nullptr;
  HWND m_canvas = nullptr;
  HFONT m_font = nullptr;
  EngineResult m_result;
  PlanHitTest m_hits;
  std::vector<PlanBar> m_bars;
  bool m_hasResult = false;
  bool m_outOfDate = false;
  std::u16string m_when;
  std::u16string m_tableFile;
  std::u16string m_documentFile;
  int m_pictureWidth = 1000;
  int m_pictureHeight = 120;
};

}  // namespace tabrix::win32
