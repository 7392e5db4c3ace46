// The problems panel under the grid: every faulty row the row check finds,
// with the check's message and the cause in plain words, every network fault
// on which generation would fail (with all its rows), then the warnings
// (marked apart: they do not stop generation). A click on a row's entry asks
// the window to select the row, scroll to it and open the cell; a click on a
// network fault asks it to select all the fault's rows. The panel
// refreshes itself shortly after the table changes (TableChanged), and tints
// the cells at fault through the grid's model.
// Reads the table it is given, which must outlive it; user-interface thread.
#pragma once

#include <QList>
#include <QWidget>
#include <vector>

#include "tabrix/presenter/problems_list.h"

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
  // An engine failure shown is dropped then: it spoke of the table before.
  void TableChanged();
  // Why the last generation's engine run failed, in words, first in the
  // list; `rows` are the table rows behind it. Empty text clears. Not shown
  // while the list holds network faults: they name the same cause, and all
  // the others with it.
  void SetEngineFailure(const std::u16string& text, const std::vector<int>& rows);
  // The same with one row (-1: none).
  void SetEngineFailure(const std::u16string& text, int row);
  bool ShowsEngineFailure() const { return m_list.ShowsEngineFailure(); }
  const std::u16string& EngineFailureText() const { return m_list.EngineFailureText(); }
  // Refreshes now.
  void Refresh();
  const std::vector<TableProblem>& Problems() const { return m_list.Problems(); }
  QListWidget* List() const { return m_view; }

  static constexpr int kRefreshDelayMs = 300;

 signals:
  void cellChosen(int row, int column);
  // Select all of `rows`; `row` and `column` name the cell to make current.
  void rowsChosen(const QList<int>& rows, int row, int column);

 private:
  void Choose(int entry);

  const DeviceTable& m_table;
  DeviceTableModel* m_model = nullptr;
  ProblemsList m_list;
  QLabel* m_heading = nullptr;
  QListWidget* m_view = nullptr;
  QTimer* m_timer = nullptr;
};

}  // namespace tabrix
