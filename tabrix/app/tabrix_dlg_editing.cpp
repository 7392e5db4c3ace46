// The grid's editing habits: the in-place editor and its keys, undo and redo,
// copy and paste as spreadsheet programs do them, find, sort and the Delete key.
#include <QApplication>
#include <QInputMethodEvent>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "tabrix/app/cell_editor.h"
#include "tabrix/app/device_table_model.h"
#include "tabrix/app/qt_text.h"
#include "tabrix/app/tabrix_dlg.h"
#include "tabrix/presenter/grid_editing.h"
#include "tabrix/presenter/grid_keys.h"
#include "tabrix/table/table_edits.h"

namespace tabrix {

void CTabrixDlg::OnGridDoubleClick(const QModelIndex& index) {
  CommitPendingEdit();
  m_grid->setFocus();
  update();
  StartEdit(index);
}

void CTabrixDlg::StartEdit(const QModelIndex& index) {
  m_editedRow = index.isValid() ? index.row() : -1;
  m_editedColumn = index.isValid() ? index.column() : -1;
  if (!IsEditableCell({m_editedRow, m_editedColumn})) return;

  m_grid->scrollTo(index);
  const QRect cell = m_grid->visualRect(index);
  const QPoint topLeft = m_grid->viewport()->mapTo(this, cell.topLeft());
  m_editor->setGeometry(QRect(topLeft, cell.size()));
  m_editor->setText(ToQ(m_table.CellText(m_editedRow, m_editedColumn)));
  m_editing = true;
  m_editor->show();
  m_editor->raise();
  m_editor->setFocus(Qt::MouseFocusReason);
  m_editor->deselect();
  m_editor->end(false);
}

bool CTabrixDlg::StartEditByTyping(const QString& text, bool commandModifier) {
  if (m_editing) return false;
  const QModelIndex index = m_grid->currentIndex();
  if (!index.isValid() || !TypingStartsEdit(index.column(), FromQ(text), commandModifier))
    return false;
  StartEdit(index);
  if (!m_editing) return false;
  // What was typed replaces the cell's text, as in a spreadsheet program;
  // Esc still gives the old text back.
  m_editor->setText(text);
  m_editor->end(false);
  return true;
}

bool CTabrixDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_grid) return QDialog::eventFilter(watched, event);
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool command =
        key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return StartEditByTyping(key->text(), command);
  }
  if (event->type() == QEvent::InputMethod) {
    // Chinese names come through an input method, not as key presses.
    auto* input = static_cast<QInputMethodEvent*>(event);
    if (!input->commitString().isEmpty()) return StartEditByTyping(input->commitString(), false);
  }
  return false;
}

void CTabrixDlg::OnEditorKillFocus() {
  if (!m_editing) return;
  m_editing = false;
  // No check, no trimming: the generate command judges the text.
  m_model->SetCell(m_editedRow, m_editedColumn, FromQ(m_editor->text()));
  m_editor->hide();
}

void CTabrixDlg::OnEditorCancel() {
  if (!m_editing) return;
  m_editing = false;
  m_editor->hide();
  m_grid->setFocus();
}

void CTabrixDlg::CommitPendingEdit() { OnEditorKillFocus(); }

// Enter (one row down) ends the edit where a spreadsheet program would;
// Tab and Shift+Tab go on editing the next or previous data cell, across row
// ends.
void CTabrixDlg::MoveEditor(bool down, bool backwards) {
  const GridCell edited{m_editedRow, m_editedColumn};
  OnEditorKillFocus();
  m_grid->setFocus();
  if (down) {
    const GridCell below = CellBelow(edited, m_table.RowCount());
    if (below.Valid()) m_grid->setCurrentIndex(m_model->index(below.row, below.column));
    return;
  }
  const TabStep step = CellAfterTab(edited, backwards, m_table.RowCount());
  const QModelIndex index = m_model->index(step.cell.row, step.cell.column);
  m_grid->setCurrentIndex(index);
  if (step.edit) StartEdit(index);
}

void CTabrixDlg::OnEditCurrent() {
  if (m_editing) return;
  if (!m_grid->currentIndex().isValid()) return;
  const GridCell cell = CellToEdit(CurrentCell());
  const QModelIndex index = m_model->index(cell.row, cell.column);
  m_grid->setCurrentIndex(index);
  StartEdit(index);
}

void CTabrixDlg::OnUndo() {
  CommitPendingEdit();
  const std::u16string label = m_history.UndoLabel();
  if (m_model->Undo()) ShowStatus(ToQ(UndoneStatus(label)));
}

void CTabrixDlg::OnRedo() {
  CommitPendingEdit();
  const std::u16string label = m_history.RedoLabel();
  if (m_model->Redo()) ShowStatus(ToQ(RedoneStatus(label)));
}

std::vector<int> CTabrixDlg::SelectedRows() const {
  std::vector<int> rows;
  for (const QModelIndex& index : m_grid->selectionModel()->selectedRows())
    rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

void CTabrixDlg::OnCopy() {
  CommitPendingEdit();
  const TextBlock block = CopiedBlock(m_table, SelectedRows(), CurrentCell());
  if (block.empty()) return;
  QApplication::clipboard()->setText(ToQ(FormatTabText(block)));
  ShowStatus(ToQ(CopiedStatus(static_cast<int>(block.size()))));
}

void CTabrixDlg::OnPaste() {
  CommitPendingEdit();
  const TextBlock block = ParseTabText(FromQ(QApplication::clipboard()->text()));
  if (block.empty()) return;
  const PasteSpot spot = PasteSpotAt(CurrentCell(), m_table.RowCount());
  const int rows = static_cast<int>(block.size());
  const int leftOut = m_model->Paste(spot.origin.row, spot.origin.column, block);
  const int lastRow = LastPastedRow(spot.origin, rows, m_table.RowCount());
  m_grid->selectionModel()->select(
      QItemSelection(m_model->index(spot.origin.row, 0), m_model->index(lastRow, kDeviceColumnCount - 1)),
      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  m_grid->setCurrentIndex(m_model->index(spot.current.row, spot.current.column));
  ShowStatus(ToQ(PastedStatus(rows, leftOut)));
}

void CTabrixDlg::OnDeleteKey() { OnDeleteSelected(); }

void CTabrixDlg::OnFind() {
  CommitPendingEdit();
  m_findBar->show();
  m_findBox->setFocus();
  m_findBox->selectAll();
}

bool CTabrixDlg::FindNext(const QString& text) {
  const FindHit hit = tabrix::FindNext(m_table, FromQ(text), CurrentCell());
  if (hit.found) {
    const QModelIndex found = m_model->index(hit.cell.row, hit.cell.column);
    m_grid->selectRow(hit.cell.row);
    m_grid->selectionModel()->setCurrentIndex(found, QItemSelectionModel::NoUpdate);
    m_grid->scrollTo(found);
  }
  if (!hit.status.empty()) ShowStatus(ToQ(hit.status));
  return hit.found;
}

GridCell CTabrixDlg::CurrentCell() const {
  const QModelIndex current = m_grid->currentIndex();
  return current.isValid() ? GridCell{current.row(), current.column()} : GridCell{};
}

void CTabrixDlg::OnSort(int column, bool ascending) {
  CommitPendingEdit();
  if (!IsSortableColumn(column)) return;
  m_model->Sort(column, ascending);
  ShowStatus(ToQ(SortedStatus(m_table, column, ascending)));
}

void CTabrixDlg::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter on a focused push button presses it. Elsewhere it no longer
      // ends the program (the commonest way to lose a day's edits): in the
      // grid it moves one row down, as in a spreadsheet program.
      if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
        button->click();
      } else if (focusWidget() == m_grid && m_grid->currentIndex().isValid()) {
        const GridCell below = CellBelow(CurrentCell(), m_table.RowCount());
        if (below.Valid()) m_grid->setCurrentIndex(m_model->index(below.row, below.column));
      }
      return;
    case Qt::Key_Escape:
      if (m_findBar->isVisible() && m_findBar->isAncestorOf(focusWidget())) {
        m_findBar->hide();
        m_grid->setFocus();
        return;
      }
      QDialog::keyPressEvent(event);  // the cancel command, under the close rule
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

}  // namespace tabrix
