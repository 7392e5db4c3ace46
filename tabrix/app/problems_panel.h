// The problems panel under the grid: every faulty row the row check finds,
// with the check's message and the cause in plain words, then the warnings
// (marked apart: they do not stop generation). A click on an entry asks the
// window to select the row, scroll to it and open the cell. The panel
// refreshes itself shortly after the table changes (TableChanged), and tints
// the cells at fault through the grid's model.
// Reads the table it is given, which must outlive it; user-interface thread.
#pragma once

#include <QWidget>
#include <vector>

#include "tabrix/generate/table_problems.h"

class QLabel;
class QListWidget;
class QTimer;

namespace tabrix {

class DeviceTableModel;

class ProblemsPanel : public QWidget {
  Q_OBJECT

 public:
  ProblemsPanel(const DeviceTable& table, QWidget* parent = nullptr);

  void SetModel(DeviceTableModel* model) { m_model = model; }
  // Refreshes after a short pause, so typing in a large table stays quick.
  void TableChanged();
  // Refreshes now.
  void Refresh();
  const std::vector<TableProblem>& Problems() const { return m_problems; }
  QListWidget* List() const { return m_list; }

  static constexpr int kRefreshDelayMs = 300;

 signals:
  void cellChosen(int row, int column);

 private:
  const DeviceTable& m_table;
  DeviceTableModel* m_model = nullptr;
  std::vector<TableProblem> m_problems;
  QLabel* m_heading = nullptr;
  QListWidget* m_list = nullptr;
  QTimer* m_timer = nullptr;
};

}  // namespace tabrix
