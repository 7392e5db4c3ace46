// Edit box 1005, the in-place cell editor of the grid. It tells the dialog
// when it loses the focus (the edit is committed then) and keeps Enter, Esc,
// Tab and Shift+Tab to itself: Enter commits, Esc cancels, Tab asks for the
// next cell; none reaches the dialog, so a keystroke in the editor can never
// end the program and lose the table.
#pragma once

#include <QLineEdit>

namespace tabrix {

class CellEditor : public QLineEdit {
  Q_OBJECT

 public:
  explicit CellEditor(QWidget* parent = nullptr) : QLineEdit(parent) {}

 signals:
  void focusLost();
  void commitRequested();
  void cancelRequested();
  void tabRequested(bool backwards);

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace tabrix
