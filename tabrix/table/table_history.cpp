/*
 * Records table changes as steps in m_steps, with m_position dividing the done steps from the
 * undone ones. SetCell and Replace change the table first and then hand the old state to Push,
 * which drops undone steps and trims the oldest. Undo and Redo move m_position by one and let Swap
 * exchange the step's state with the table's. The saved mark is a position too, so it has to shift
 * or lapse whenever steps are dropped.
 */
#include "tabrix/table/table_history.h"

#include <utility>

namespace tabrix {

bool SameTable(const DeviceTable& a, const DeviceTable& b) {
  if (a.RowCount() != b.RowCount() || a.ColumnCount() != b.ColumnCount()) return false;
  for (int c = 0; c < a.ColumnCount(); ++c)
    if (a.ColumnHeader(c) != b.ColumnHeader(c) || a.ColumnWidth(c) != b.ColumnWidth(c))
      return false;
  for (int r = 0; r < a.RowCount(); ++r)
    for (int c = 0; c < kDeviceColumnCount; ++c)
      if (a.CellText(r, c) != b.CellText(r, c)) return false;
  return true;
}

// The added 1 gives even a copy of an empty table a cost.
std::size_t TableHistory::Step::Cells() const {
  return wholeTable ? static_cast<std::size_t>(table.RowCount()) * kDeviceColumnCount + 1 : 1;
}

TableHistory::TableHistory(DeviceTable& table) : m_table(table) {}

bool TableHistory::SetCell(int row, int column, std::u16string text, std::u16string label) {
  if (row < 0 || row >= m_table.RowCount() || column < 0 || column >= m_table.ColumnCount())
    return false;
  if (m_table.CellText(row, column) == text) return false;
  Step step;
  step.label = std::move(label);
  step.row = row;
  step.column = column;
  // The old text must be taken before SetCellText overwrites it.
  step.cellText = m_table.CellText(row, column);
  m_table.SetCellText(row, column, std::move(text));
  Push(std::move(step));
  return true;
}

bool TableHistory::Replace(DeviceTable after, std::u16string label) {
  if (SameTable(m_table, after)) return false;
  Step step;
  step.label = std::move(label);
  step.wholeTable = true;
  step.table = std::exchange(m_table, std::move(after));
  Push(std::move(step));
  return true;
}

void TableHistory::Push(Step step) {
  // A new change drops the steps that were undone.
  while (m_steps.size() > m_position) {
    m_keptCells -= m_steps.back().Cells();
    m_steps.pop_back();
  }
  // If the table was saved at position 3 and undone to 1, a new change discards state 3, and
  // IsModified stays true until the next MarkSaved or Reset.
  if (m_savedPosition && *m_savedPosition > m_position) m_savedPosition.reset();
  m_keptCells += step.Cells();
  m_steps.push_back(std::move(step));
  ++m_position;
  ++m_revision;
  // The newest step stays even if it alone exceeds the limit, so the last change can be undone.
  while (m_keptCells > kMaxKeptCells && m_steps.size() > 1) {
    m_keptCells -= m_steps.front().Cells();
    m_steps.pop_front();
    --m_position;
    if (m_savedPosition) {
      // Saved position 0 lies before the dropped step, so undo can no longer reach it.
      if (*m_savedPosition == 0)
        m_savedPosition.reset();
      else
        --*m_savedPosition;
    }
  }
}

// A step holds whichever state the table does not, so the same exchange serves both directions.
TableChange TableHistory::Swap(Step& step) {
  ++m_revision;
  if (step.wholeTable) {
    std::swap(m_table, step.table);
    return {true, -1, -1};
  }
  std::u16string now(m_table.CellText(step.row, step.column));
  m_table.SetCellText(step.row, step.column, std::move(step.cellText));
  step.cellText = std::move(now);
  return {false, step.row, step.column};
}

std::optional<TableChange> TableHistory::Undo() {
  if (!CanUndo()) return std::nullopt;
  // Undo steps back before the swap and Redo forward after it, so both use the same step.
  --m_position;
  return Swap(m_steps[m_position]);
}

std::optional<TableChange> TableHistory::Redo() {
  if (!CanRedo()) return std::nullopt;
  TableChange change = Swap(m_steps[m_position]);
  ++m_position;
  return change;
}

std::u16string TableHistory::UndoLabel() const {
  return CanUndo() ? m_steps[m_position - 1].label : std::u16string();
}

std::u16string TableHistory::RedoLabel() const {
  return CanRedo() ? m_steps[m_position].label : std::u16string();
}

bool TableHistory::IsModified() const { return !m_savedPosition || *m_savedPosition != m_position; }

void TableHistory::MarkSaved() {
  m_savedPosition = m_position;
  ++m_revision;
}

void TableHistory::Reset() {
  m_steps.clear();
  m_position = 0;
  m_savedPosition = 0;
  m_keptCells = 0;
  ++m_revision;
}

}  // namespace tabrix
