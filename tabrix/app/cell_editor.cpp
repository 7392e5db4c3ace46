#include "tabrix/app/cell_editor.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace tabrix {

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
