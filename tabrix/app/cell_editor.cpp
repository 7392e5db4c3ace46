#include "tabrix/app/cell_editor.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace tabrix {

bool CellEditor::event(QEvent* event) {
  // Tab never reaches keyPressEvent: the focus chain takes it first.
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
      event->accept();
      emit tabRequested(key == Qt::Key_Backtab);
      return true;
    }
  }
  return QLineEdit::event(event);
}

void CellEditor::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();
      emit commitRequested();
      return;
    case Qt::Key_Escape:
      event->accept();
      emit cancelRequested();
      return;
    default:
      QLineEdit::keyPressEvent(event);
  }
}

void CellEditor::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // The editor's own context menu takes the focus only for a moment.
  if (event->reason() != Qt::PopupFocusReason) emit focusLost();
}

}  // namespace tabrix
