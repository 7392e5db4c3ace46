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
  // The row number is the row's position: never edited in place.
  if (m_editedRow < 0 || m_editedColumn <= kColumnRowNumber) return;

  m_grid->scrollTo(index);
  const QRect cell = m_grid->visualRect(index);
  const QPoint topLeft = m_grid->viewport()->mapTo(this, cell.topLeft());
  m_editor->setGeometry(QRect(topLeft, cell.size()));
  m_editor->setText(ToQString(m_table.CellText(m_editedRow, m_editedColumn)));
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
  if (!index.isValid() || !TypingStartsEdit(index.column(), FromQString(text), commandModifier))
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
  m_model->SetCell(m_editedRow, m_editedColumn, FromQString(m_editor->text()));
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
void CTabrixDlg::MoveEditor(int rowStep, int columnStep) {
  const int row = m_editedRow;
  const int column = m_editedColumn;
  OnEditorKillFocus();
  m_grid->setFocus();
  if (rowStep != 0) {
    const int next = std::min(row + rowStep, m_table.RowCount() - 1);
    if (next >= 0) m_grid->setCurrentIndex(m_model->index(next, column));
    return;
  }
  int nextRow = row;
  int nextColumn = column + columnStep;
  if (nextColumn >= kDeviceColumnCount) {
    nextColumn = kColumnDeviceNumber;
    ++nextRow;
  } else if (nextColumn <= kColumnRowNumber) {
    nextColumn = kDeviceColumnCount - 1;
    --nextRow;
  }
  if (nextRow < 0 || nextRow >= m_table.RowCount()) {
    m_grid->setCurrentIndex(m_model->index(row, column));
    return;
  }
  const QModelIndex index = m_model->index(nextRow, nextColumn);
  m_grid->setCurrentIndex(index);
  StartEdit(index);
}

void CTabrixDlg::OnEditCurrent() {
  if (m_editing) return;
  QModelIndex index = m_grid->currentIndex();
  if (!index.isValid()) return;
  if (index.column() == kColumnRowNumber) index = m_model->index(index.row(), kColumnDeviceNumber);
  m_grid->setCurrentIndex(index);
  StartEdit(index);
}

void CTabrixDlg::OnUndo() {
  CommitPendingEdit();
  const std::u16string label = m_history.UndoLabel();
  if (m_model->Undo()) ShowStatus(QStringLiteral("已撤销：%1").arg(ToQString(label)));
}

void CTabrixDlg::OnRedo() {
  CommitPendingEdit();
  const std::u16string label = m_history.RedoLabel();
  if (m_model->Redo()) ShowStatus(QStringLiteral("已重做：%1").arg(ToQString(label)));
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
  std::vector<int> rows = SelectedRows();
  TextBlock block;
  if (!rows.empty()) {
    block = CopyRows(m_table, rows);
  } else if (m_grid->currentIndex().isValid()) {
    const QModelIndex index = m_grid->currentIndex();
    block = {{std::u16string(m_table.CellText(index.row(), index.column()))}};
  }
  if (block.empty()) return;
  QApplication::clipboard()->setText(ToQString(FormatTabText(block)));
  ShowStatus(QStringLiteral("已复制 %1 行").arg(block.size()));
}

void CTabrixDlg::OnPaste() {
  CommitPendingEdit();
  const TextBlock block = ParseTabText(FromQString(QApplication::clipboard()->text()));
  if (block.empty()) return;
  const QModelIndex current = m_grid->currentIndex();
  const int row = current.isValid() ? current.row() : m_table.RowCount();
  const int column = current.isValid() ? current.column() : kColumnDeviceNumber;
  const int leftOut = m_model->Paste(row, column, block);
  const int lastRow = std::min(row + static_cast<int>(block.size()), m_table.RowCount()) - 1;
  m_grid->selectionModel()->select(
      QItemSelection(m_model->index(row, 0), m_model->index(lastRow, kDeviceColumnCount - 1)),
      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  m_grid->setCurrentIndex(m_model->index(row, std::max(column, int(kColumnDeviceNumber))));
  QString note = QStringLiteral("已粘贴 %1 行").arg(block.size());
  if (leftOut > 0)
    note += QStringLiteral("；表格只有五列数据（编号至gateway），超出的 %1 列未粘贴").arg(leftOut);
  ShowStatus(note);
}

void CTabrixDlg::OnDeleteKey() { OnDeleteSelected(); }

void CTabrixDlg::OnFind() {
  CommitPendingEdit();
  m_findBar->show();
  m_findBox->setFocus();
  m_findBox->selectAll();
}

bool CTabrixDlg::FindNext(const QString& text) {
  if (text.isEmpty() || m_table.RowCount() == 0) return false;
  const int columns = kDeviceColumnCount;
  const int total = m_table.RowCount() * columns;
  const QModelIndex current = m_grid->currentIndex();
  const int start = current.isValid() ? current.row() * columns + current.column() : -1;
  for (int step = 1; step <= total; ++step) {
    const int position = (start + step + total) % total;
    const int row = position / columns;
    const int column = position % columns;
    if (!ToQString(m_table.CellText(row, column)).contains(text, Qt::CaseInsensitive)) continue;
    const QModelIndex found = m_model->index(row, column);
    m_grid->selectRow(row);
    m_grid->selectionModel()->setCurrentIndex(found, QItemSelectionModel::NoUpdate);
    m_grid->scrollTo(found);
    ShowStatus(QStringLiteral("找到：第 %1 行，%2 列")
                   .arg(row + 1)
                   .arg(ToQString(m_table.ColumnHeader(column))));
    return true;
  }
  ShowStatus(QStringLiteral("未找到“%1”").arg(text));
  return false;
}

void CTabrixDlg::OnSort(int column, bool ascending) {
  CommitPendingEdit();
  if (column <= kColumnRowNumber || column >= kDeviceColumnCount) return;
  m_model->Sort(column, ascending);
  ShowStatus(QStringLiteral("已按“%1”%2排序，序号已重排")
                 .arg(ToQString(m_table.ColumnHeader(column)))
                 .arg(ascending ? QStringLiteral("升序") : QStringLiteral("降序")));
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
        const QModelIndex current = m_grid->currentIndex();
        const int next = std::min(current.row() + 1, m_table.RowCount() - 1);
        m_grid->setCurrentIndex(m_model->index(next, current.column()));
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
