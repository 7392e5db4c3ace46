// The 地址规划图 window: the address plan picture of the last 生成配置表
// (PlanSvg of the engine's result) drawn by Qt SVG, zoomable (Ctrl+wheel,
// + and -) and pannable (scroll bars or dragging). Hovering a device shows
// its name, number and row; a click asks for the table row of the device
// nearest to the clicked address (rowChosen), also inside a density strip. The header line names the run shown
// (time, table file and test.xml) and turns into an out-of-date warning once
// the watched table model changes. Export writes the SVG as drawn or a PNG
// rendered by Qt.
//
// The window is a child of the dialog that owns it (a separate top-level
// window). User-interface thread only.
#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tabrix/engine/engine_result.h"
#include "tabrix/plan/plan_picture.h"
#include "tabrix/presenter/plan_hit_test.h"

class QAbstractItemModel;
class QLabel;
class QScrollArea;

namespace tabrix {

class PlanCanvas;

inline constexpr char16_t kPlanViewTitle[] = u"地址规划图";

class PlanView : public QWidget {
  Q_OBJECT

 public:
  explicit PlanView(QWidget* parent = nullptr);
  ~PlanView() override;
  PlanView(const PlanView&) = delete;
  PlanView& operator=(const PlanView&) = delete;

  // After a generate that ran the engine: shows its result as made now.
  // `tableFile` names the table the run was made from (empty: not saved
  // yet). A failed run opens the window on its cause.
  void GenerateFinished(const EngineResult& result, const QString& tableFile);

  // Shows `result` as made at `when` from `tableFile` (the working folder's
  // test.xml).
  void ShowResult(const EngineResult& result, const QDateTime& when, const QString& tableFile);
  bool HasResult() const { return m_hasResult; }
  const EngineResult& Result() const { return m_result; }
  const std::string& Svg() const { return m_svg; }

  // Any change of `model` after a shown result marks the view out of date.
  void WatchModel(QAbstractItemModel* model);
  void MarkOutOfDate();
  bool IsOutOfDate() const { return m_outOfDate; }
  QString HeaderText() const;

  double Zoom() const;
  void SetZoom(double zoom);
  void ZoomIn();
  void ZoomOut();
  // The table row of the device nearest to the address at `point` in
  // picture coordinates, if one is drawn within a few pixels of it; -1 when
  // there is none.
  int RowAt(const QPointF& point) const;
  // What hovering `point` shows: the nearest device's name, number, address
  // and row; empty away from devices.
  QString ToolTipAt(const QPointF& point) const;
  // The widget the picture is drawn on (inside a scroll area); its
  // coordinates are picture coordinates times Zoom().
  QWidget* Canvas() const;

  // Writes the picture to `path`: SVG text for ".svg", otherwise a PNG
  // rendered at the current zoom (at least 1). The file is replaced whole or
  // not at all; on failure `error` tells why.
  bool ExportTo(const QString& path, QString* error);
  void OnExport();  // asks for the file, then ExportTo
  // Where the export's file dialog opens, and who is told the file chosen
  // (the owner's pickers share one last folder). Unset: the working folder.
  void SetExportFolder(std::function<QString()> startFolder,
                       std::function<void(const QString&)> chosen);
  QString ExportStartFolder() const;

 signals:
  void rowChosen(int row);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void UpdateHeader();
  void ScrollToCause();

  PlanCanvas* m_canvas = nullptr;
  QScrollArea* m_scroll = nullptr;
  QLabel* m_header = nullptr;
  QLabel* m_cause = nullptr;

  EngineResult m_result;
  bool m_hasResult = false;
  std::string m_svg;
  // Points into m_result.
  PlanHitTest m_hits;
  QDateTime m_when;
  QString m_tableFile;
  QString m_documentFile;
  bool m_outOfDate = false;
  std::function<QString()> m_exportFolder;
  std::function<void(const QString&)> m_exportChosen;
};

}  // namespace tabrix
