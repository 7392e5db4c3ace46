// The undo history of one device table and its change mark. Every change the
// user makes to the table goes through here so that it can be taken back
// (Undo) and done again (Redo), and so that the window knows whether the table
// differs from what was last opened or saved.
//
// A cell edit is kept as the cell's old and new text; every other change
// (paste, insert, delete, sort, import) as a copy of the whole table before
// it. Undo and Redo swap the kept state with the table's, so a round trip
// gives the table back exactly, byte for byte. The copies are bounded by
// kMaxKeptCells: the oldest steps are dropped first.
//
// The history does not own the table; the table must outlive it. Not
// thread-safe: one thread (the user-interface thread) at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "tabrix/table/device_table.h"

namespace tabrix {

// About 60 MB of cell text at typical lengths.
inline constexpr std::size_t kMaxKeptCells = 2'000'000;

// What an Undo or Redo touched, so that a view can repaint just that.
struct TableChange {
  bool wholeTable = false;  // rows or columns changed; otherwise one cell
  int row = -1;
  int column = -1;
};

class TableHistory {
 public:
  explicit TableHistory(DeviceTable& table);
  TableHistory(const TableHistory&) = delete;
  TableHistory& operator=(const TableHistory&) = delete;

  // Stores text into one cell as one step; false (and no step) when the cell
  // does not exist or already holds exactly that text.
  bool SetCell(int row, int column, std::u16string text, std::u16string label);
  // Replaces the whole table as one step; false (and no step) when `after`
  // equals the table.
  bool Replace(DeviceTable after, std::u16string label);

  bool CanUndo() const { return m_position > 0; }
  bool CanRedo() const { return m_position < m_steps.size(); }
  // The label of the step Undo or Redo would take; empty when there is none.
  std::u16string UndoLabel() const;
  std::u16string RedoLabel() const;
  // Whether the step Undo or Redo would take changes more than one cell, so
  // a view can prepare for rows coming and going.
  bool UndoIsWholeTable() const { return CanUndo() && m_steps[m_position - 1].wholeTable; }
  bool RedoIsWholeTable() const { return CanRedo() && m_steps[m_position].wholeTable; }
  std::optional<TableChange> Undo();
  std::optional<TableChange> Redo();

  // True when the table differs from the state last marked as saved (or, if
  // that state can no longer be reached, always until the next MarkSaved).
  bool IsModified() const;
  // The table as it is now is the one in the file.
  void MarkSaved();
  // Forgets every step: the table as it is now is a freshly opened one.
  void Reset();
  // Grows by one on every change, undo and redo; lets a caller see that the
  // table changed since it last looked (the autosave).
  std::uint64_t Revision() const { return m_revision; }

 private:
  struct Step {
    std::u16string label;
    bool wholeTable = false;
    int row = -1;
    int column = -1;
    std::u16string cellText;  // a cell step: the text not in the table now
    DeviceTable table;        // a whole-table step: the table not in the table now
    std::size_t Cells() const;
  };

  void Push(Step step);
  TableChange Swap(Step& step);

  DeviceTable& m_table;
  std::deque<Step> m_steps;
  std::size_t m_position = 0;  // steps before it are done, from it on undone
  // Position of the saved state; nullopt once that state cannot be reached.
  std::optional<std::size_t> m_savedPosition = 0;
  std::size_t m_keptCells = 0;
  std::uint64_t m_revision = 0;
};

// True when both tables have the same columns, widths and cell texts.
bool SameTable(const DeviceTable& a, const DeviceTable& b);

}  // namespace tabrix
