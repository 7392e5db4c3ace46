// RunHistoryDialog (运行记录): the working folder's inventory as the
// technician asks it in the window: every run (newest first) and, for an
// address typed in, that device's exchange log. It only reads: a folder
// without an inventory gets none made. The rules are the presenter's
// (run_history.h); this shows them. UI thread only.
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QTableWidget;

namespace moravel {

class RunHistoryDialog : public QDialog {
  Q_OBJECT

 public:
  // `workingFolder`: the inventory's folder (empty: the current one).
  RunHistoryDialog(std::u16string workingFolder, QWidget* parent = nullptr);

  // Reads the runs again; the note line says when there is nothing to read.
  void Reload();
  // 查询: the history of the address in the box.
  void ShowHistory();

 private:
  std::u16string m_folder;
  QLabel* m_note = nullptr;
  QTableWidget* m_runs = nullptr;
  QLineEdit* m_address = nullptr;
  QTableWidget* m_history = nullptr;
};

// Shows a new 运行记录 view of `workingFolder` over `owner`; it goes when closed.
RunHistoryDialog* OpenRunHistory(const std::u16string& workingFolder, QWidget* owner);

}  // namespace moravel
